#pragma once

#include "dsp/EnvelopeModel.h"
#include "dsp/ReleaseShaper.h"

#include <cstdint>

namespace tamp
{
/** "CLEAN": feed-forward soft-knee curve (in float) with a 2.5 to 5 ms peak hold on the wanted
    reduction, one-pole attack and an optionally program-dependent release, all in dB. */
class CleanModel final : public EnvelopeModel
{
public:
    CleanModel() = default;

    void prepare (double newSampleRate) override;
    void reset() override;
    void setParams (const ModelParams& newParams) override;
    void process (const double* keyDb, double* gainsDb, int count) override;
    double staticGainDb (double keyDb) const override;
    ModelState getState() const override;
    void setState (const ModelState& state) override;

private:
    ModelParams params;
    float thresholdDb = -18.0f;
    float slope = -0.75f;
    float kneeDb = 6.0f;
    ReleaseShaper shaper;
    double sampleRate = 44100.0;
    double attackCoef = 0.0;
    double grDb = 0.0;
    double windowMax = 0.0;
    double previousWindowMax = 0.0;
    int32_t windowLength = 110;
    int32_t windowCounter = 0;
};
} // namespace tamp
