#pragma once

#include "dsp/EnvelopeModel.h"
#include "dsp/FeedbackCurve.h"

namespace tamp
{
/** "OPTO": three parallel cells (fast, mid, slow) follow the linear excess of the static target and
    are mixed by weights. Long or heavy compression charges the slow cell, which lengthens the mid
    cell's release; the reduction never exceeds 40 dB. */
class OptoModel final : public EnvelopeModel
{
public:
    OptoModel() = default;

    void prepare (double newSampleRate) override;
    void reset() override;
    void setParams (const ModelParams& newParams) override;
    void process (const double* keyDb, double* gainsDb, int count) override;

    /** Moves the slow weight toward its target and updates the mid cell's release from the slow
        cell; once per 32-sample control period. */
    void tick() override;

    double staticGainDb (double keyDb) const override;
    ModelState getState() const override;
    void setState (const ModelState& state) override;

private:
    static constexpr int chunkSamples = 32; // target values worked out at once, on the stack

    /** The three cells over target excesses, each replaced by the mixed excess. */
    void followCells (double* excess, int n);

    double mixedExcess() const { return fastWeight * fastCell + midWeight * midCell + slowWeight * slowCell; }

    ModelParams params;
    FeedbackCurve curve;
    double sampleRate = 44100.0;
    double fastCell = 0.0;
    double midCell = 0.0;
    double slowCell = 0.0;
    double fastWeight = 0.8;
    double midWeight = 0.15;
    double slowWeight = 0.05;
    double slowWeightTarget = 0.05;
    double slowWeightCoef = 1.0;
    double memory = 1.5;
    double attackRate = 0.0;
    double fastReleaseCoef = 0.0;
    double midAttackCoef = 0.0;
    double midReleaseCoef = 0.0;
    double releaseBase = 0.96;
    double slowAttackCoef = 0.0;
    double slowReleaseCoef = 0.0;
};
} // namespace tamp
