#pragma once

#include "dsp/ColourStage.h"

namespace tamp::drivelanes
{
/** The saturator settings of count host samples, in vector lanes: for each, bit for bit,
    ColourStage::makeDrive (drive[i], bias[i], drive[i] >= 0.001 ? atanhBias[i] : 0), with the shift
    restTanh[i] wherever the drive shapes the signal, into settingsOut. Returns whether any drive
    shapes it. Audio thread. */
bool settings (const double* drive, const double* bias, const double* atanhBias, const double* restTanh,
               ColourStage::Drive* settingsOut, int count) noexcept;
} // namespace tamp::drivelanes
