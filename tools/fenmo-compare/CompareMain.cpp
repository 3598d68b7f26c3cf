// fenmo-compare audio A B [--max-db D] [--silent-tail]   compares two renders sample by sample
// fenmo-compare image A B [--max-share P] [--map FILE] [--only-where C D [--grow N]]
//                                                          compares two PNGs pixel by pixel
//
// Prints one line describing the difference. Exit status 0 when the files agree: audio
// bit-identical, or with --max-db no sample differing by more than D dBFS; images of the same
// size, with --max-share at most P percent of the pixels differing. 1 when they do not agree,
// 2 for usage errors and unreadable files. --silent-tail lets B be longer than A when the rest
// of B is exact silence (a bypassed render against its input). --map writes the first image
// dimmed with the differing pixels in red. --only-where allows differences only where the
// reference pair C and D differ (grown by N pixels, default 0): any differing pixel outside
// that area fails the comparison, and the map shows it in yellow.

#include "fenmo-compare/AudioComparison.h"
#include "fenmo-compare/ImageComparison.h"

#include <iostream>
#include <optional>

namespace
{
int usage()
{
    std::cerr << "usage: fenmo-compare audio A B [--max-db D] [--silent-tail]\n"
                 "       fenmo-compare image A B [--max-share PERCENT] [--map FILE] [--only-where C D [--grow N]]\n";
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
    std::optional<std::pair<juce::File, juce::File>> allowedWhere;
    int growPixels = 0;
    for (int i = 4; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if ((arg == "--max-db" || arg == "--max-share") && i + 1 < argc)
            limit = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--silent-tail")
            silentTail = true;
        else if (arg == "--map" && i + 1 < argc)
            mapFile = fileArgument (argv[++i]);
        else if (arg == "--only-where" && i + 2 < argc)
        {
            allowedWhere = std::pair { fileArgument (argv[i + 1]), fileArgument (argv[i + 2]) };
            i += 2;
        }
        else if (arg == "--grow" && i + 1 < argc && juce::String (argv[i + 1]).containsOnly ("0123456789"))
            growPixels = juce::String (argv[++i]).getIntValue();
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
        auto d = tamp::compare::compareImageFiles (a, b);
        if (allowedWhere)
            tamp::compare::restrictToDifferenceOf (d, allowedWhere->first, allowedWhere->second, growPixels);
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
        const bool inside = d.outsideAllowed <= 0;
        return inside && (! limit || 100.0 * d.differingShare() <= *limit) ? 0 : 1;
    }
    return usage();
}
