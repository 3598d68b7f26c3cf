// Settings given to Fenmo.lv2 through its control ports render what the VST3 renders with the
// same settings, bit for bit (through fenmo-render, which hosts Fenmo.vst3 and compensates its
// latency): an LV2 host's settings arrive with the first block, and the plug-in starts with them.

#include "lv2/Lv2TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fenmo::lv2test
{
namespace
{
constexpr int rate = 48000;
constexpr std::uint32_t block = 512;

void putWord (std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char> ((value >> (8 * i)) & 0xff);
}

/** A stereo 32-bit float WAV file of left and right. */
void writeWav (const std::string& path, const std::vector<float>& left, const std::vector<float>& right)
{
    const auto frames = static_cast<std::uint32_t> (left.size());
    std::string out = "RIFF";
    putWord (out, 36 + frames * 8, 4);
    out += "WAVEfmt ";
    putWord (out, 16, 4);
    putWord (out, 3, 2); // IEEE float
    putWord (out, 2, 2);
    putWord (out, rate, 4);
    putWord (out, rate * 8, 4);
    putWord (out, 8, 2);
    putWord (out, 32, 2);
    out += "data";
    putWord (out, frames * 8, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (float v : { left[i], right[i] })
        {
            std::uint32_t bits = 0;
            std::memcpy (&bits, &v, sizeof (bits));
            putWord (out, bits, 4);
        }
    std::ofstream (path, std::ios::binary) << out;
}

/** The left channel of a stereo 32-bit float WAV file, or nothing. */
std::vector<float> readLeft (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    const std::string d ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto word = [&d] (std::size_t at)
    {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char> (d[at + static_cast<std::size_t> (i)]);
        return v;
    };
    std::vector<float> left;
    for (std::size_t pos = 12; pos + 8 <= d.size();)
    {
        const auto size = word (pos + 4);
        if (d.compare (pos, 4, "data") == 0)
            for (std::size_t i = pos + 8; i + 8 <= pos + 8 + size && i + 8 <= d.size(); i += 8)
            {
                float v = 0.0f;
                const auto bits = word (i);
                std::memcpy (&v, &bits, sizeof (v));
                left.push_back (v);
            }
        pos += 8 + size + (size & 1u);
    }
    return left;
}

struct Setting
{
    const char* id;
    const char* text; // as fenmo-render takes it
    float portValue; // as an LV2 host sets it
};

TEST (Lv2RendersLikeTheVst3, SettingsThroughTheControlPortsRenderWhatTheVst3RendersWithThem)
{
    // The latency settings take effect on the plug-in's timer, in real time, so a render
    // through a host that runs faster than real time would not fix when; the others apply with
    // the first block in both formats.
    const std::vector<std::vector<Setting>> cases {
        {},
        { { "mode", "FET", 2.0f },
          { "threshold", "-30", -30.0f },
          { "ratio", "8", 8.0f },
          { "attack", "1", 1.0f },
          { "release", "300", 300.0f },
          { "knee", "3", 3.0f },
          { "makeup", "4", 4.0f },
          { "mix", "60", 60.0f },
          { "colour", "20", 20.0f } },
        { { "mode", "VARI-MU", 4.0f },
          { "schpf", "150", 150.0f },
          { "hold", "40", 40.0f },
          { "range", "12", 12.0f },
          { "auto", "on", 1.0f },
          { "autorelease", "on", 1.0f },
          { "rms", "on", 1.0f },
          { "threshold", "-36", -36.0f } },
        { { "mode", "OPTO", 3.0f }, { "bypass", "on", 1.0f } },
    };
    constexpr std::uint32_t length = 40 * block;
    std::vector<float> left (length), right (length);
    for (std::uint32_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const double burst = (i / 4800) % 2 == 0 ? 1.0 : 0.1;
        left[i] = static_cast<float> (burst * 0.6 * std::sin (2.0 * M_PI * 220.0 * t));
        right[i] = static_cast<float> (burst * 0.4 * std::sin (2.0 * M_PI * 330.0 * t));
    }
    char folder[] = "/tmp/fenmo-lv2-vst3-XXXXXX";
    ASSERT_NE (mkdtemp (folder), nullptr);
    const std::string input = std::string (folder) + "/in.wav";
    writeWav (input, left, right);

    int index = 0;
    for (const auto& settings : cases)
    {
        SCOPED_TRACE ("case " + std::to_string (index));
        const std::string output = std::string (folder) + "/out" + std::to_string (index++) + ".wav";
        std::string command =
            std::string ("'") + FENMO_RENDER_TOOL + "' '" + input + "' --float -q -o '" + output + "'";
        for (const auto& s : settings)
            command += std::string (" --set '") + s.id + "=" + s.text + "'";
        ASSERT_EQ (std::system (command.c_str()), 0) << command;
        const auto expected = readLeft (output);
        ASSERT_GE (expected.size(), length);

        HostSetup setup;
        setup.bufferFrames = block;
        Lv2TestHost host (setup);
        ASSERT_TRUE (host.valid());
        host.connectAll();
        for (const auto& s : settings)
            host.control (s.id) = s.portValue;
        host.activate();
        std::vector<float> actual;
        for (std::uint32_t begin = 0; begin < length + block; begin += block)
        {
            for (std::uint32_t i = 0; i < block; ++i)
            {
                host.audio ("audio_in_1")[i] = begin + i < length ? left[begin + i] : 0.0f;
                host.audio ("audio_in_2")[i] = begin + i < length ? right[begin + i] : 0.0f;
            }
            host.run (block);
            actual.insert (actual.end(), host.audio ("audio_out_1").begin(), host.audio ("audio_out_1").end());
        }
        const auto latency = static_cast<std::size_t> (host.control ("latency"));
        double largest = 0.0, level = 0.0;
        for (std::size_t n = 0; n < length; ++n)
        {
            largest = std::max (largest, std::abs (static_cast<double> (actual[n + latency]) - expected[n]));
            level = std::max (level, std::abs (static_cast<double> (expected[n])));
        }
        EXPECT_EQ (largest, 0.0) << "not bit for bit: largest difference " << 20.0 * std::log10 (largest + 1e-300)
                                 << " dB";
        EXPECT_GT (level, 0.01) << "silent";
        std::remove (output.c_str());
    }
    std::remove (input.c_str());
    rmdir (folder);
}
} // namespace
} // namespace fenmo::lv2test
