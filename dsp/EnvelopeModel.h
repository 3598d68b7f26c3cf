#pragma once

namespace tamp
{
/** What a character model is configured from; times in ms, levels in dB. */
struct ModelParams
{
    double thresholdDb = -18.0;
    double ratio = 4.0;
    double kneeDb = 6.0;
    double attackMs = 10.0;
    double releaseMs = 120.0;
    bool autoRelease = false;
};

/** A model's gain reduction (positive dB) and the part of it held by its slow release memory. */
struct ModelState
{
    double grDb = 0.0;
    double slowGrDb = 0.0;
};

/** A character model: turns key values in dB into gains in dB (<= 0). Audio thread, except
    prepare, which runs on the host's prepare thread. */
class EnvelopeModel
{
public:
    virtual ~EnvelopeModel() = default;

    /** Stores the rate, recomputes every coefficient from the stored params, clears the state. */
    virtual void prepare (double sampleRate) = 0;

    /** Clears the dynamic state. */
    virtual void reset() = 0;

    /** Stores the params and recomputes curve and coefficients. */
    virtual void setParams (const ModelParams& params) = 0;

    /** Runs the envelope over count key values (dB) and writes count gains (dB, <= 0). */
    virtual void process (const double* keyDb, double* gainDb, int count) = 0;

    /** Control-rate update, once per 32-sample control period. */
    virtual void tick() {}

    /** The static curve: gain in dB (<= 0) for a key value in dB, with no dynamics. */
    virtual double staticGainDb (double keyDb) const = 0;

    /** The current gain reduction, for handing over at a mode switch. */
    virtual ModelState getState() const = 0;

    /** Takes over a gain reduction from another model. */
    virtual void setState (const ModelState& state) = 0;
};
} // namespace tamp
