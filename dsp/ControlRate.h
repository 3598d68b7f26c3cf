#pragma once

namespace tamp
{
/** Samples per control period: the engine applies settings, steps its glides and ticks the
    models once per period. */
constexpr int controlPeriodSamples = 32;

/** Control ticks per sample (1/32): a rate in Hz times this is the control rate in Hz. */
constexpr double controlTicksPerSample = 1.0 / controlPeriodSamples;
} // namespace tamp
