#pragma once

#include "dsp/ColourStage.h"

namespace tamp::colourlanes
{
/** The saturator's drive and bias targets of count host samples, in vector lanes: for each,
    ColourStage::targets (settings, max (0, -gainDb[i]), thresholdDrive, min (linearGain[i], 1)),
    bit for bit, into driveOut and biasOut. Audio thread. */
void targets (const ColourStage::TargetSettings& settings, double thresholdDrive, const double* gainDb,
              const double* linearGain, double* driveOut, double* biasOut, int count) noexcept;
} // namespace tamp::colourlanes
