/*
 * Draws a progress line on stderr that overwrites itself with carriage returns. It stays silent
 * when stderr is not a terminal, so redirected output is not filled with bar fragments, and the
 * destructor wipes a line still on screen.
 */
#include "fenmo-render/ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace tamp::render
{
namespace
{
constexpr double showAfterMs = 1500.0;
constexpr double redrawEveryMs = 100.0;
constexpr int barWidth = 40;
} // namespace

ProgressBar::ProgressBar (bool allowed)
    : enabled (allowed && isatty (STDERR_FILENO) != 0), startMs (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update (double fraction)
{
    if (! enabled)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double elapsed = now - startMs;
    if (elapsed < showAfterMs || now - lastDrawMs < redrawEveryMs)
        return;
    lastDrawMs = now;
    shown = true;

    fraction = juce::jlimit (0.0, 1.0, fraction);
    const int filled = juce::roundToInt (fraction * barWidth);
    // Assumes a steady pace: 2 s elapsed at a quarter done leaves 2 * 0.75 / 0.25 = 6 s. The test
    // avoids dividing by zero.
    const double leftSeconds = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction * 0.001 : 0.0;
    std::fprintf (stderr, "\r  rendering [%s%s] %3d%%  %.0f s left ",
                  juce::String::repeatedString ("#", filled).toRawUTF8(),
                  juce::String::repeatedString ("-", barWidth - filled).toRawUTF8(),
                  juce::roundToInt (fraction * 100.0), leftSeconds);
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    if (! shown)
        return;
    // Blanks 80 columns; the drawn text takes 69 plus the digits of the seconds.
    std::fprintf (stderr, "\r%*s\r", barWidth + 40, "");
    std::fflush (stderr);
    // Lets the destructor's call do nothing after an explicit one.
    shown = false;
}
} // namespace tamp::render
