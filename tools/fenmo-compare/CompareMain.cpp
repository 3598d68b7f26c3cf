// fenmo-compare audio A B [--max-db D] [--silent-tail]   compares two renders sample by sample
// fenmo-compare image A B [--max-share P] [--map FILE]   compares two PNGs pixel by pixel
//
// Prints one line describing the difference. Exit status 0 when the files agree: audio
// bit-identical, or with --max-db no sample differing by more than D dBFS; images of the same
// size, with --max-share at most P percent of the pixels differing. 1 when they do not agree,
// 2 for usage errors and unreadable files. --silent-tail lets B be longer than A when the rest
// of B is exact silence (a bypassed render against its input). --map writes the first image
// dimmed with the differing pixels in red.

#include "fenmo-compare/AudioComparison.h"
#include "fenmo-compare/ImageComparison.h"

#include <iostream>
#include <optional>

namespace
{
int usage()
{
    std::cerr << "usage: fenmo-compare audio A B [--max-db D] [--silent-tail]\n"
                 "       fenmo-compare image A B [--max-share PERCENT] [--map FILE]\n";
    return 2;
}

juce::File fileArgument (const char* text) { return juce::File::getCurrentWorkingDirectory().getChildFile (text); }
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const juce::String kind (argv[1]);
    const auto a = fileArgument (argv[2]);
    const auto b = fileArgument (argv[3]);
    std::optional<double> limit;
    std::optional<juce::File> mapFile;
    bool silentTail = false;
    for (int i = 4; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if ((arg == "--max-db" || arg == "--max-share") && i + 1 < argc)
            limit = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--silent-tail")
            silentTail = true;
        else if (arg == "--map" && i + 1 < argc)
            mapFile = fileArgument (argv[++i]);
        else
            return usage();
    }

    if (kind == "audio")
    {
        const auto d = tamp::compare::compareAudioFiles (a, b, silentTail);
        std::cout << tamp::compare::describe (d) << "\n";
        if (! d.comparable)
            return 2;
        const bool within = d.nonFinite == 0 && (d.identical() || (limit && d.largestDifferenceDb() <= *limit));
        return within ? 0 : 1;
    }
    if (kind == "image")
    {
        const auto d = tamp::compare::compareImageFiles (a, b);
        std::cout << tamp::compare::describe (d) << "\n";
        if (! d.comparable)
            return 2;
        if (mapFile)
        {
            juce::PNGImageFormat png;
            juce::FileOutputStream out (*mapFile);
            if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk()
                || ! png.writeImageToStream (d.map, out))
            {
                std::cerr << "fenmo-compare: cannot write " << mapFile->getFullPathName() << "\n";
                return 2;
            }
        }
        return ! limit || 100.0 * d.differingShare() <= *limit ? 0 : 1;
    }
    return usage();
}
