#pragma once

namespace tamp
{
struct FeedbackCurve;
}

namespace tamp::curvelanes
{
/** The static gains solveGain (curve, 0, 0, keyDb[i]) in dB of count key values (dB), in vector
    lanes and bit for bit those of solveGain; keyDb and gainsDb may be the same array. Audio
    thread. */
void staticGainsDb (const FeedbackCurve& curve, const double* keyDb, double* gainsDb, int count) noexcept;

/** The wanted reductions (dB, >= 0) of the "CLEAN" curve for count key values (dB): the curve's
    gains negated, worked out in float as the model's own curve does. With x = float (key) -
    thresholdDb the gain is (x + kneeDb / 2)^2 * slope / (2 kneeDb) inside a knee wider than
    0.01 dB, x * slope above it and 0 below, bit for bit. keyDb and reductionsDb may be the same
    array. Audio thread. */
void cleanReductionsDb (float thresholdDb, float slope, float kneeDb, const double* keyDb, double* reductionsDb,
                        int count) noexcept;
} // namespace tamp::curvelanes
