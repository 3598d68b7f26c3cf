#pragma once

#include "dsp/EnvelopeModel.h"
#include "dsp/FeedbackCurve.h"
#include "dsp/ReleaseShaper.h"

#include <cstdint>

namespace tamp
{
/** "BUS" (variant 1) and "VARI-MU" (variant 4): the gain is the solution of a feedback loop around
    the mode's curve, so the attack slows as the reduction deepens. "VARI-MU" always releases through
    the shaper; "BUS" does so only with auto release, and then with fixed times. */
class LoopModel final : public EnvelopeModel
{
public:
    /** variantMode is the mode value: 1 for "BUS", 4 for "VARI-MU". */
    explicit LoopModel (int variantMode);

    void prepare (double newSampleRate) override;
    void reset() override;
    void setParams (const ModelParams& newParams) override;
    void process (const double* keyDb, double* gainsDb, int count) override;
    double staticGainDb (double keyDb) const override;
    ModelState getState() const override;
    void setState (const ModelState& state) override;

private:
    /** The recursion over key values (dB) and their static targets (dB). */
    void follow (const double* keyDb, const double* targets, double* gainsDb, int count);

    int32_t variant;
    ModelParams params;
    FeedbackCurve curve;
    ReleaseShaper shaper;
    double sampleRate = 44100.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.999;
    double gainDb = 0.0;
    bool useShaper = false;
};
} // namespace tamp
