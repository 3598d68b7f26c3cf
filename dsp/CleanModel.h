#pragma once

#include "dsp/EnvelopeModel.h"
#include "dsp/ReleaseShaper.h"

#include <cmath>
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
    static constexpr int chunkSamples = 32; // curve values worked out at once, on the stack

    /** The static curve, in float; process runs the same curve over a chunk in vector lanes. */
    double curveDb (double keyDb) const
    {
        const float x = static_cast<float> (keyDb) - thresholdDb;

        if (kneeDb > 0.01f && kneeDb >= 2.0f * std::fabs (x))
        {
            const float k = x + kneeDb * 0.5f;
            return static_cast<double> (k * k * slope / (2.0f * kneeDb));
        }

        if (x > 0.0f)
            return static_cast<double> (x * slope);

        return 0.0;
    }

    /** The peak hold, attack and release over wanted reductions (dB, >= 0). */
    void follow (const double* wantedDb, double* gainsDb, int count);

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
