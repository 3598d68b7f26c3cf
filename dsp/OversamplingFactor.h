#pragma once

namespace tamp
{
/** The one rule for the oversampling factor: 4 for a request of 4 or more, 2 for 2 or 3, else 1. */
constexpr int supportedOversamplingFactor (int requestedFactor) noexcept
{
    return requestedFactor >= 4 ? 4 : (requestedFactor >= 2 ? 2 : 1);
}

/** The factor of a quality choice (0 = 1x, 1 = 2x, 2 and above = 4x). */
constexpr int oversamplingFactorForQuality (int qualityIndex) noexcept
{
    return supportedOversamplingFactor (qualityIndex <= 0 ? 1 : (qualityIndex == 1 ? 2 : 4));
}
} // namespace tamp
