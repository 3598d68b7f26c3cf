#include "dsp/SlidingMaxWindow.h"

#include <algorithm>

namespace tamp
{
void SlidingMaxWindow::prepare (int capacity)
{
    const auto size = static_cast<size_t> (std::max (0, capacity));
    values.assign (size, 0.0);
    stamps.assign (size, 0);
    reset();
}

void SlidingMaxWindow::reset()
{
    head = 0;
    count = 0;
    sampleCounter = 0;
}

double SlidingMaxWindow::step (double keyDb, int windowLength, double rangeLimitDb)
{
    double v = keyDb;
    const int c = capacity();

    if (windowLength < 1)
    {
        count = 0;
    }
    else if (c > 0)
    {
        const auto at = [] (int index) { return static_cast<size_t> (index); };

        // Entries no louder than the new value can never be the maximum again.
        while (count > 0 && v >= values[at ((head + count - 1) % c)])
            --count;

        if (count == c) // only when the window is longer than the capacity: drop the oldest
        {
            head = (head + 1) % c;
            --count;
        }

        const int k = (head + count) % c;
        values[at (k)] = v;
        stamps[at (k)] = sampleCounter;
        ++count;

        while (stamps[at (head)] < sampleCounter - windowLength)
        {
            head = (head + 1) % c;
            --count;
        }

        v = values[at (head)];
    }

    ++sampleCounter;
    return std::min (v, rangeLimitDb);
}
} // namespace tamp
