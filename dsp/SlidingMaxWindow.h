#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamp
{
/** Running maximum of the current key value (dB) and the N values before it, as a monotonic queue:
    stamps increase from head on and values strictly decrease, so the oldest entry is the maximum. */
class SlidingMaxWindow
{
public:
    /** Sizes the queue for windows of up to capacity - 1 values and empties it. Prepare thread. */
    void prepare (int capacity);

    /** Empties the queue and restarts the sample clock; the arrays keep their size. Audio thread. */
    void reset();

    /** Pushes one key value (dB) and returns min(window maximum, rangeLimitDb) over the value and
        the windowLength values before it. Audio thread; never allocates. */
    double step (double keyDb, int windowLength, double rangeLimitDb)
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

    /** step over n key values (dB) in place. Without a window (windowLength < 1) no value depends
        on another, and the loop is a plain minimum the compiler runs in vector lanes. Audio
        thread; never allocates. */
    void stepAll (double* keyDb, int n, int windowLength, double rangeLimitDb)
    {
        if (windowLength >= 1)
        {
            for (int j = 0; j < n; ++j)
                keyDb[j] = step (keyDb[j], windowLength, rangeLimitDb);
            return;
        }
        count = 0;
        sampleCounter += n > 0 ? n : 0;
        for (int j = 0; j < n; ++j)
            keyDb[j] = std::min (keyDb[j], rangeLimitDb);
    }

    /** Number of entries the queue can hold (0 before prepare). */
    int capacity() const { return static_cast<int> (values.size()); }

    int size() const { return count; }

private:
    std::vector<double> values;
    std::vector<int64_t> stamps;
    int head = 0;
    int count = 0;
    int64_t sampleCounter = 0;
};
} // namespace tamp
