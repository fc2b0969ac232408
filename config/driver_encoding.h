#pragma once

#include "driver_settings.h"

/// Conversions between the user-level driver settings and the board's driver
/// registers. Every function here depends only on its arguments.
namespace DriverEncoding {

/// Current gain selected by a gain index 0..3.
constexpr int CurrentGain[4] = {5, 10, 20, 40};

/// The highest selectable step mode (1/256 step) and decay mode (auto mixed decay at all times).
constexpr int StepModeMaximum = 8;
constexpr int DecayModeMaximum = 5;

/// Timing calculator tables, indexed by DTIME, TDRIVE and IDRIVE.
constexpr double DeadTimeNs[4] = {400.0, 450.0, 650.0, 850.0};
constexpr double GateChargeNc = 43.0;
constexpr double DriveTimeNs[4] = {250.0, 500.0, 1000.0, 2000.0};
constexpr double DriveCurrentMa[4] = {50.0, 100.0, 150.0, 200.0};

/// An encoded current: the 8-bit code and the index of its gain.
struct CurrentCode {
    int gainIndex = 3;
    int code = 0;
};

/// Encodes a current in amperes: the largest gain (40, 20, 10, 5) whose code
/// does not exceed 255, and the code truncated toward zero. A current too large
/// even for gain 5 saturates at code 255; a negative or non-finite current
/// encodes as 0 at gain 40.
CurrentCode encodeCurrent(double amperes);

/// Decodes an 8-bit current code at gain index @p gainIndex (low two bits used).
double decodeCurrent(int code, int gainIndex);

/// Decodes a current word: code in bits 0-7, gain index in bits 8-9.
double decodeCurrentWord(quint32 word);

/// Gate driver codes selected by a pre-driver speed.
struct PredriverCodes {
    int DTIME = 0;
    int TDRIVE = 2;
    int IDRIVE = 1;
};

/// The dead time, drive time and drive current codes for @p predriverSpeed
/// (0 Fast .. 3 Slowest); any other value gives the "Fast" codes.
PredriverCodes predriverCodes(int predriverSpeed);

/// Blanking time in us for a TBLANK code: (code + 1) * 0.02.
double blankingTimeFromCode(int code);
/// TBLANK code for a blanking time in us, rounded to the nearest code, 0..255
/// (any time beyond the range gives the nearest end, NaN gives 0).
int blankingCodeFromTime(double microseconds);
/// Off or mixed decay time in us for a TOFF / TDECAY code: (code + 1) * 0.5.
double halfMicrosecondTimeFromCode(int code);
/// TOFF / TDECAY code for a time in us (a multiple of 0.5), 0..255, limited
/// as the blanking code is.
int halfMicrosecondCodeFromTime(double microseconds);

/// Encodes the settings into the eight registers and three extra words.
/// A field outside its register bits is limited to the largest value the
/// bits hold, so it never spills into a neighbouring field.
DriverRegistersRecord settingsToRegisters(const DrvSettingsRecord &settings);

/// Returns @p settings with the fields the registers carry replaced by their
/// decoded values (currents, step mode, DTIME and pre-driver speed, TOFF,
/// TBLANK, TDECAY with their times, PWM mode, adaptive blanking, decay mode,
/// temperature limit). PWM mode clears the BINx buttons mode. TDRIVE and
/// IDRIVE are left as they are.
DrvSettingsRecord registersToSettings(const DriverRegistersRecord &registers, DrvSettingsRecord settings);

} // namespace DriverEncoding
