#include "fenmo-compare/ImageComparison.h"

namespace tamp::compare
{
ImageDifference compareImageFiles (const juce::File& a, const juce::File& b)
{
    ImageDifference result;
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
                result.differingArea = result.differing == 1 ? juce::Rectangle<int> (x, y, 1, 1)
                                                             : result.differingArea.getUnion ({ x, y, 1, 1 });
                pm.setPixelColour (x, y, marked);
            }
            else
            {
                pm.setPixelColour (x, y, ca.withMultipliedBrightness (0.35f));
            }
        }
    return result;
}

juce::String describe (const ImageDifference& d)
{
    if (! d.comparable)
        return "not comparable: " + d.problem;
    if (d.differing == 0)
        return "pixel-identical (" + juce::String (d.pixels) + " pixels)";
    return juce::String::formatted ("%.2f%% of the pixels differ (%d of %d), within ", 100.0 * d.differingShare(),
                                    d.differing, d.pixels)
           + d.differingArea.toString();
}
} // namespace tamp::compare
