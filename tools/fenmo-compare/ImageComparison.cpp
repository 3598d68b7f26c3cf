/*
 * Loads two images, compares them pixel by pixel and paints a map of the result, which can then be
 * checked against an area where differences are allowed. The map is also working data:
 * restrictToDifferenceOf finds the differing pixels of both pairs by their red in it, so the
 * colour painted by compareImageFiles and the colour tested there must stay the same. The
 * restriction has to run after the comparison, and describe after both, as it reports what they
 * left in the struct.
 */
#include "fenmo-compare/ImageComparison.h"

#include <algorithm>
#include <vector>

namespace tamp::compare
{
ImageDifference compareImageFiles (const juce::File& a, const juce::File& b)
{
    ImageDifference result;
    // An unreadable file gives an invalid image, which stays invalid through the conversion, so
    // one check after both loads is enough.
    const auto imageA = juce::ImageFileFormat::loadFrom (a).convertedToFormat (juce::Image::ARGB);
    const auto imageB = juce::ImageFileFormat::loadFrom (b).convertedToFormat (juce::Image::ARGB);
    if (! imageA.isValid() || ! imageB.isValid())
    {
        result.problem = "cannot read " + (imageA.isValid() ? b : a).getFullPathName();
        return result;
    }
    if (imageA.getBounds() != imageB.getBounds())
    {
        result.problem =
            "different sizes: " + imageA.getBounds().toString() + " against " + imageB.getBounds().toString();
        return result;
    }

    result.comparable = true;
    result.pixels = imageA.getWidth() * imageA.getHeight();
    // The map starts uncleared, as the loops below write each pixel in one branch or the other.
    result.map = juce::Image (juce::Image::ARGB, imageA.getWidth(), imageA.getHeight(), false);
    const juce::Image::BitmapData pa (imageA, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (imageB, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData pm (result.map, juce::Image::BitmapData::writeOnly);
    const auto marked = juce::Colours::red;
    for (int y = 0; y < imageA.getHeight(); ++y)
        for (int x = 0; x < imageA.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y);
            if (ca.getARGB() != pb.getPixelColour (x, y).getARGB())
            {
                ++result.differing;
                // Rows run from the top, so (7, 2) may come first and (3, 5) later: the box then
                // grows from 1 by 1 to x 3, y 2, width 5, height 4.
                result.differingArea = result.differing == 1 ? juce::Rectangle<int> (x, y, 1, 1)
                                                             : result.differingArea.getUnion ({ x, y, 1, 1 });
                pm.setPixelColour (x, y, marked);
            }
            else
            {
                // Brightness falls to at most 0.35, so an equal pixel that is pure red in the
                // first image cannot pass for a marked one.
                pm.setPixelColour (x, y, ca.withMultipliedBrightness (0.35f));
            }
        }
    return result;
}

void restrictToDifferenceOf (ImageDifference& d, const juce::File& referenceA, const juce::File& referenceB,
                             int growPixels)
{
    const auto reference = compareImageFiles (referenceA, referenceB);
    if (! d.comparable || ! reference.comparable || reference.map.getBounds() != d.map.getBounds())
    {
        d.comparable = false;
        d.problem = reference.comparable ? "the reference pair has another size" : reference.problem;
        return;
    }

    const int w = d.map.getWidth(), h = d.map.getHeight();
    const juce::Image::BitmapData pr (reference.map, juce::Image::BitmapData::readOnly);
    // The allowed area, grown by a square of growPixels: rows first, then columns.
    std::vector<uint8_t> allowed (static_cast<size_t> (w * h)), grown (allowed.size());
    const auto at = [w] (int x, int y) { return static_cast<size_t> (y * w + x); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            allowed[at (x, y)] = pr.getPixelColour (x, y) == juce::Colours::red;
    // With growPixels 1, a reference pixel at (4, 4) sets x 3 to 5 in row 4 here, and the column
    // pass widens that to rows 3 to 5. Neighbours beyond the edge count as not allowed.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int dx = -growPixels; dx <= growPixels && ! grown[at (x, y)]; ++dx)
                grown[at (x, y)] = x + dx >= 0 && x + dx < w && allowed[at (x + dx, y)];
    std::fill (allowed.begin(), allowed.end(), uint8_t { 0 });
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int dy = -growPixels; dy <= growPixels && ! allowed[at (x, y)]; ++dy)
                allowed[at (x, y)] = y + dy >= 0 && y + dy < h && grown[at (x, y + dy)];

    juce::Image::BitmapData pm (d.map, juce::Image::BitmapData::readWrite);
    // Leaving -1 behind tells describe that an area was given, so that it reports the count even
    // when it is 0.
    d.outsideAllowed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (pm.getPixelColour (x, y) == juce::Colours::red && ! allowed[at (x, y)])
            {
                ++d.outsideAllowed;
                pm.setPixelColour (x, y, juce::Colours::yellow);
            }
}

juce::String describe (const ImageDifference& d)
{
    if (! d.comparable)
        return "not comparable: " + d.problem;
    if (d.differing == 0)
        return "pixel-identical (" + juce::String (d.pixels) + " pixels)";
    // One pixel in a million prints as 0.00%, so the counts stand next to the share.
    auto line = juce::String::formatted ("%.2f%% of the pixels differ (%d of %d), within ", 100.0 * d.differingShare(),
                                         d.differing, d.pixels)
                + d.differingArea.toString();
    if (d.outsideAllowed >= 0)
        line << ", " << d.outsideAllowed << " outside the allowed area";
    return line;
}
} // namespace tamp::compare
