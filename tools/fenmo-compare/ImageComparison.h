#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tamp::compare
{
/** How two images of the same size differ, pixel by pixel. */
struct ImageDifference
{
    bool comparable = false; // both readable, same size
    juce::String problem;
    int pixels = 0;
    int differing = 0; // pixels whose ARGB values are not all equal
    juce::Rectangle<int> differingArea; // bounding box of the differing pixels
    juce::Image map; // the first image dimmed, differing pixels in red
    int outsideAllowed = -1; // differing pixels outside the allowed area; -1 when none was given

    double differingShare() const noexcept { return pixels > 0 ? static_cast<double> (differing) / pixels : 0.0; }
};

/** Reads two image files (PNG, JPEG) and compares them pixel by pixel. */
ImageDifference compareImageFiles (const juce::File& a, const juce::File& b);

/** Where two images may differ: the pixels where the two images of a reference pair differ
    (e.g. a picture drawn with and without text), grown by growPixels in every direction. Counts
    the pixels of the difference that lie outside it into outsideAllowed, and marks them in the
    map in yellow. */
void restrictToDifferenceOf (ImageDifference& difference, const juce::File& referenceA, const juce::File& referenceB,
                             int growPixels);

/** One line for a report: the share of differing pixels and their bounding box. */
juce::String describe (const ImageDifference& difference);
} // namespace tamp::compare
