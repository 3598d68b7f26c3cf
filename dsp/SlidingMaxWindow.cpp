/*
 * Allocates the ring arrays up front; reset only rewinds the indices, since entries outside count
 * are never read.
 */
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

} // namespace tamp
