/*
 * Compares two blocks' worth of engine settings value by value, with no tolerance, so the smallest
 * step in one float makes them differ.
 */
#include "dsp/EngineSettings.h"

namespace tamp
{
// The chain names every field of the struct by hand: a field added there but not here could change
// while this still returns true. 0.0f and -0.0f count as equal.
bool EngineSettings::sameAs (const EngineSettings& o) const noexcept
{
    // Floats compare with ==, so a NaN field always reads as changed.
    return mode == o.mode && thresholdDb == o.thresholdDb && ratio == o.ratio && kneeDb == o.kneeDb
           && attackMs == o.attackMs && releaseMs == o.releaseMs && makeupDb == o.makeupDb && mix == o.mix
           && colour == o.colour && scHpfHz == o.scHpfHz && lookaheadMs == o.lookaheadMs && holdMs == o.holdMs
           && rangeDb == o.rangeDb && oversamplingFactor == o.oversamplingFactor && rmsDetect == o.rmsDetect
           && autoRelease == o.autoRelease && autoMakeup == o.autoMakeup && externalKey == o.externalKey
           && bypass == o.bypass && duckEnabled == o.duckEnabled && duckRate == o.duckRate && duckDepth == o.duckDepth
           && duckLength == o.duckLength && duckShape == o.duckShape;
}
} // namespace tamp
