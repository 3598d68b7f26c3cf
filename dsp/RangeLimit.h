#pragma once

#include "dsp/EnvelopeModel.h"

namespace tamp
{
/** The key level in dB above which the model's static gain reduction would exceed rangeDb; key
    values are clamped there so the reduction stops at the range. Returns 24 (no limit) when the
    range is 59.95 dB or more or the curve never reduces by more than the range up to +24 dB.
    Control rate, audio thread. */
double computeRangeLimitDb (double rangeDb, const EnvelopeModel& model);
} // namespace tamp
