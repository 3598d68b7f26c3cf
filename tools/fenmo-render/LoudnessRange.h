#pragma once

#include <optional>
#include <vector>

namespace tamp::render
{
/** Loudness range (LU) from short-term loudness values (LUFS, 3 s windows, one every 100 ms or
    closer): values below −70 LUFS are gated away, then those more than 20 LU below the power mean
    of the rest, and the range is the 95th minus the 10th percentile of what is left. None when no
    window survives the gates (no full 3 s window, or silence). Any thread. */
std::optional<double> loudnessRangeLu (std::vector<double> shortTermLufs);
} // namespace tamp::render
