#pragma once

#include "dsp/EnvelopeModel.h"
#include "dsp/FeedbackCurve.h"
#include "dsp/ReleaseShaper.h"

namespace tamp
{
/** "FET": feedback curve with a fast, power-law scaled attack; the release runs on the linear
    excess of the reduction (10^(reduction / 20) - 1), so deep reductions recover quickly at first. */
class FetModel final : public EnvelopeModel
{
public:
    FetModel() = default;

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

    ModelParams params;
    FeedbackCurve curve;
    ReleaseShaper shaper;
    double sampleRate = 44100.0;
    double attackCoef = 0.0;
    double gainDb = 0.0;
};
} // namespace tamp
