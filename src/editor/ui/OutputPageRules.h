#pragma once

#include "samples/dsp/CompressorSettings.h"
#include "samples/dsp/SampleProcessing.h"
#include "samples/dsp/TapeLoFi.h"
#include "samples/dsp/TapeSettings.h"

#include <QString>

#include <optional>

// What the OUTPUT page's knobs show and store: the positions of the stepped knobs, the values
// shown for unset fields, the fields a turn stores and the readout texts. Pure functions; any
// thread.
namespace quillo::OutputPageRules {

// A stepped knob's value as a table position: rounded (halves away from zero) and kept within
// 0 … count − 1.
int position(double value, int count);

// --- COMP ---
// The compressor the card shows: the recipe's, or the standard settings while COMP is off.
CompressorSettings shownCompressor(const SampleProcessing &recipe);
bool isBus(const CompressorSettings &settings);
// BUS positions: the table entry nearest on a log scale to the value kept within the CLEAN
// range; the release's case (unset read as AUTO) in declaration order.
int busRatioPosition(double ratio);
int busAttackPosition(double attackMS);
int busReleasePosition(const std::optional<CompressorBusRelease> &release);
double busRatioAt(double position);
double busAttackAt(double position);
CompressorBusRelease busReleaseAt(double position);
// "1.5:1" … "10:1"; "0.1ms" … "30ms"; "100ms" … "1.2s", "AUTO", "FAST".
QString busRatioText(double position);
QString busAttackText(double position);
QString busReleaseText(double position);
// The knee BUS derives from the ratio, for the recipe, kept within 0 … 12.
double busKneeDB(const SampleProcessing &recipe);
// "%.1f:1".
QString ratioText(double ratio);
// SC HPF: 29 (OFF) while unset, else kept within 30 … 300; a value under 30 stores none.
double sidechainShown(const std::optional<double> &hz);
std::optional<double> sidechainStored(double value);
QString sidechainText(double value);
// Mix: 1 while unset, else kept within 0 … 1.
double compMixShown(const std::optional<double> &mix);

// --- Make-up ---
// What the compressor's static curve takes off a 0 dBFS input, kept within 0 … 24 dB.
double makeupEstimate(const CompressorSettings &settings);
// The engine's live make-up to the nearest tenth (single precision); a reading that is not
// finite counts as none.
std::optional<float> liveMakeup(const std::optional<float> &reading);
// The make-up AUTO gives now, frozen: the live reading when there is a finite one, else the
// estimate; to the nearest tenth, kept within 0 … 24.
double frozenMakeup(const std::optional<float> &reading, const CompressorSettings &settings);
// The knob's value and caption.
double makeupShown(const std::optional<double> &makeupDB, const std::optional<float> &live,
                   double fallback);
QString makeupReadoutText(const std::optional<double> &makeupDB, const std::optional<float> &live);

// --- TAPE ---
TapeSettings shownTape(const SampleProcessing &recipe);
// Bias shown: 0 while unset, else kept within −6 … 4.
double biasShown(const std::optional<double> &biasDB);
// Wow, Hiss and Drop shown: 0 while unset, else kept within 0 … 1.
double amountShown(const std::optional<double> &amount);
int speedPosition(const std::optional<TapeSpeed> &speed);
TapeSpeed speedAt(double position);
QString speedText(double position);
QString loopStatusText(TapeLoopStatus status);

// --- LIMIT ---
// 20·log10 of the single-precision 0.9661 (about −0.2996 dB).
double defaultLimiterCeilingDB();
double ceilingShown(const SampleProcessing &recipe);
// Rel: 501 (AUTO) when auto release is on, else the release (80 while unset) kept within
// 10 … 500.
double limiterReleaseShown(const SampleProcessing &recipe);
QString limiterReleaseText(double value);
// Whether a Rel value is the AUTO detent.
bool isAutoRelease(double value);
int limiterStylePosition(const std::optional<LimiterStyle> &style);
LimiterStyle limiterStyleAt(double position);
QString limiterStyleText(double position);

// --- Meters ---
// The ceiling the level meter marks: the limiter's while it is on, none while it is off.
std::optional<double> meterCeilingDB(const SampleProcessing &recipe);
// A gain-reduction readout: "–" when inactive or without a value; else the value while
// playing (0 while stopped): "0.0" under 0.05, otherwise "−" and "%.1f".
QString reductionText(bool active, const std::optional<float> &reductionDB, bool playing);

} // namespace quillo::OutputPageRules
