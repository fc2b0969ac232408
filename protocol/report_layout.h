#pragma once

#include "operating_mode.h"

/// Byte layouts of the reports exchanged with the board. Output positions
/// index the 65-byte output buffer (position 0 = report ID); input positions
/// index the 64-byte input report as hidapi delivers it.
namespace Report {

constexpr int OutSize = 65;     ///< report ID + 64 data bytes
constexpr int InSize = 64;      ///< a complete input report
constexpr int InBufferSize = 65; ///< the input buffer, asked for up to 65 bytes

/// Command codes (output position 2).
namespace Cmd {
constexpr unsigned char DeviceInfo = 0x01;
constexpr unsigned char Restart = 0x02;
constexpr unsigned char EraseSector = 0x03;
constexpr unsigned char WriteFlashBlock = 0x04;
constexpr unsigned char WriteSignature = 0x05;
constexpr unsigned char ReadSectorSignature = 0x06;
constexpr unsigned char WriteDriverValues = 0x80;
constexpr unsigned char ReadDriverValues = 0x81;
constexpr unsigned char SaveDriverValues = 0x82;
constexpr unsigned char ResetFaults = 0x86;
constexpr unsigned char ReadOtherSettings = 0x88;
constexpr unsigned char SetStepSpeed = 0x90;
constexpr unsigned char EnableRTStream = 0xA0;
constexpr unsigned char EnableDriver = 0xA1;
constexpr unsigned char WritePWM = 0xB0;
constexpr unsigned char WriteTrajectory = 0xB1;
constexpr unsigned char StopTrajectory = 0xB2;
constexpr unsigned char SetHome = 0xB3;
constexpr unsigned char TestBINxButton = 0xB4;
constexpr unsigned char SetDriverName = 0xC0;
constexpr unsigned char ReadDriverName = 0xC1;
} // namespace Cmd

/// Response codes (input position 15).
namespace Resp {
constexpr unsigned char DeviceInfoLegacy = 0x00; ///< older boot loaders answer 0x01 with this
constexpr unsigned char DeviceInfo = 0x01;
constexpr unsigned char DriverValues = 0x81;
constexpr unsigned char OtherSettings = 0x87;
constexpr unsigned char StepSpeed = 0x90;
constexpr unsigned char RTData = 0xA0;
constexpr unsigned char PWM = 0xB0;
constexpr unsigned char Trajectory = 0xB1;
constexpr unsigned char DriverName = 0xC0;
constexpr unsigned char SectorSignature = 0x06; ///< the boot loader's answer to 0x06; found by its sector byte
constexpr unsigned char NoAnswer = 0xFF; ///< set by the program before each write
} // namespace Resp

/// Output report framing shared by every command.
namespace Out {
constexpr int ReportId = 0;
constexpr int Reserved = 1;    ///< never written, never scrambled
constexpr int Command = 2;
constexpr int Param = 3;       ///< first parameter byte
constexpr int Payload = 21;    ///< start of the register/speed/PWM/trajectory payload
constexpr int ScrambleGuard = 63; ///< must be 0 for a report to be scrambled
constexpr int ScrambleByte = 64;
constexpr unsigned char ScrambleMark = 0x13; ///< bits always set in a scrambled report's byte 64
} // namespace Out

/// Input report framing.
namespace In {
constexpr int ResponseCode = 15;
} // namespace In

/// 0xC0 driver-name reply.
namespace NameReply {
constexpr int First = 16;
constexpr int Last = 47;
} // namespace NameReply

/// Command 0xA1 (enable driver / sleep).
namespace EnableCmd {
constexpr int Enable = 21;
} // namespace EnableCmd

/// 0x01 device-information reply.
namespace InfoReply {
constexpr int BLVersionHigh = 1;
constexpr int BLVersionLow = 2;
constexpr int APVersionHigh = 3;
constexpr int APVersionLow = 4;
constexpr int Mode = 5;
constexpr int Signature = 20;  ///< 4 bytes, big-endian
constexpr int Serial = 24;     ///< four big-endian words W0..W3
constexpr int SerialLength = 16;
constexpr int Temperature = 44; ///< 1/8 degC, big-endian
constexpr unsigned char BootloaderMode = 0xB0;
constexpr unsigned char LegacyRejectByte1 = 0xC0; ///< a 0x00 report with this byte 1 is not the reply
constexpr unsigned char SignatureBytes[4] = {0xBA, 0xBE, 0x3D, 0xC2};
} // namespace InfoReply

/// 0xA0 real-time report.
namespace RtReport {
constexpr int InputBits = 6;
constexpr int SupplyVoltage = 8;    ///< raw 16-bit, big-endian
constexpr int Position = 20;        ///< int32, big-endian
constexpr int Speed = 24;           ///< int32, big-endian
constexpr int Temperature = 44;     ///< 1/8 degC, big-endian
constexpr int DriverState = 46;
constexpr int DriverMode = 47;
constexpr int CurrentGain = 48;     ///< bits 0..1: gain index
constexpr int CurrentTorque = 49;
constexpr int Faults = 54;          ///< bits 0..5
constexpr int TickCount = 56;       ///< 16-bit, little-endian
constexpr unsigned char FaultMask = 0x3F;
/// Driver states of byte 46.
enum DriverStateCode : unsigned char {
    NoMotorPower = 0,
    Sleep = 1,
    Active = 2,
    Idle = 3,
    Overheated = 4,
    PwmMode = 5,
};
/// Fault bits of byte 54.
enum FaultBit : unsigned char {
    OverTemperature = 0x01,
    OverCurrentA = 0x02,
    OverCurrentB = 0x04,
    PredriverA = 0x08,
    PredriverB = 0x10,
    LowSupplyVoltage = 0x20,
};
/// Input bits of byte 6.
enum InputBit : unsigned char {
    BootloaderOverride = 0x01,
    Enable = 0x02,
    Step = 0x04,
    Dir = 0x08,
    Bin1 = 0x10,
    Bin2 = 0x20,
    EndSwitch = 0x40,
};
} // namespace RtReport

/// Command 0x90 (step generator).
namespace StepSpeedCmd {
constexpr int Period = 21;    ///< int32, little-endian
constexpr int Direction = 25;
} // namespace StepSpeedCmd

/// Driver-mode codes, as the real-time report and the driver values carry them.
namespace DriverModeCode = OperatingMode::Code;

/// Command 0x80 (write driver values): registers and words little-endian.
namespace DriverValuesCmd {
constexpr int CtrlReg = 21;
constexpr int CurrentReg = 23;
constexpr int OffTimeReg = 25;
constexpr int BlankReg = 27;
constexpr int DecayReg = 29;
constexpr int Reg5 = 31;
constexpr int DriveReg = 33;
constexpr int Reg7 = 35;
constexpr int Untouched = 37;      ///< not written: keeps the buffer's previous content
constexpr int Mode = 38;           ///< a DriverModeCode
constexpr int TempLimit = 39;      ///< low byte of the temperature limit word
constexpr int IdleCurrent = 40;
constexpr int ReducedCurrent = 42;
constexpr int I2CAddress = 44;
} // namespace DriverValuesCmd

/// 0x81 driver-values reply: registers and words little-endian.
namespace DriverValuesReply {
constexpr int CtrlReg = 40;
constexpr int CurrentReg = 42;
constexpr int OffTimeReg = 44;
constexpr int BlankReg = 46;
constexpr int DecayReg = 48;
constexpr int Reg5 = 50;
constexpr int DriveReg = 52;
constexpr int Reg7 = 54;
constexpr int TempLimit = 56;      ///< one byte
constexpr int IdleCurrent = 57;
constexpr int ReducedCurrent = 59;
constexpr int I2CAddress = 61;
constexpr int Mode = 62;           ///< a DriverModeCode
} // namespace DriverValuesReply

/// 0x87 other-settings reply: 32-bit values little-endian.
namespace OtherSettingsReply {
constexpr int MaxSpeed = 24;
constexpr int MaxAccel = 28;
constexpr int MaxDecel = 32;
constexpr int Flags = 36;
constexpr int BIN1Steps = 40;
constexpr int BIN2Steps = 44;
/// Bits of the flags byte.
enum Flag : unsigned char {
    EnableEndSwitch = 0x01,
    NCTypeSwitch = 0x02,
    AutoRunInvertDirection = 0x10,
};
} // namespace OtherSettingsReply

/// Command 0xC0 (set driver name): the UTF-8 name from position 3, rest zero.
namespace DriverNameCmd {
constexpr int First = 3;
constexpr int Last = 63;           ///< cleared with the rest; the name may reach it
constexpr int MaxBytes = Last - First + 1;
} // namespace DriverNameCmd

/// Command 0xB1 (trajectory, speed mode and BINx values): 32-bit values little-endian.
namespace TrajectoryCmd {
constexpr int ModeBits = 3;
constexpr int FinalPosition = 21;
constexpr int MaxSpeed = 25;
constexpr int MaxAccel = 29;
constexpr int MaxDecel = 33;
constexpr int Flags = 37;
constexpr int BIN1Steps = 41;
constexpr int BIN2Steps = 45;
constexpr int RequestedSpeed = 49; ///< signed
/// Bits of the mode byte.
enum ModeBit : unsigned char {
    BinxButtons = OperatingMode::TrajectoryBit::BinxButtons,
    AutoRun = OperatingMode::TrajectoryBit::AutoRun,
};
/// Bits of the flags byte (the 0x87 reply places the inversion bit elsewhere).
enum Flag : unsigned char {
    EnableEndSwitch = 0x01,
    NCTypeSwitch = 0x02,
    AutoRunInvertDirection = 0x04,
};
} // namespace TrajectoryCmd

/// Command 0xB0 (PWM outputs of the DC-motor mode).
namespace PwmCmd {
constexpr int Period = 21; ///< int32, little-endian; PWM timer counts 480000 per second
constexpr int ForwardA = 25;
constexpr int ReverseA = 26;
constexpr int ForwardB = 27;
constexpr int ReverseB = 28;
} // namespace PwmCmd

/// Command 0xB4 (BINx button test).
namespace BinxTestCmd {
constexpr int Button = 3; ///< 1 BIN1, 2 BIN2
} // namespace BinxTestCmd

/// Boot-loader commands 0x03 (erase sector), 0x04 (program block), 0x06 (read signature).
namespace FlashCmd {
constexpr int Sector = 3;
constexpr int Subsector = 4;  ///< 0x04 only: (address >> 5) & 0x7F
constexpr int BlockData = 5;  ///< 0x04 only: 32 bytes in address order
constexpr int BlockLength = 32;
} // namespace FlashCmd

/// Reply to 0x06 (sector signature).
namespace SignatureReply {
constexpr int Signature = 1;  ///< 4 bytes, most significant first
constexpr int Sector = 16;
} // namespace SignatureReply

static_assert(InfoReply::Temperature + 1 < InSize, "device-information reply fits");
static_assert(RtReport::TickCount + 1 < InSize, "real-time report fits");
static_assert(StepSpeedCmd::Direction < OutSize - 2, "step command fits before the guard byte");
static_assert(Out::ScrambleByte == OutSize - 1, "scramble byte is the last output byte");
static_assert(NameReply::Last < InSize, "name reply lies inside the input report");
static_assert(DriverValuesCmd::I2CAddress == Out::Payload + 23, "driver-values payload is 24 bytes");
static_assert(DriverValuesCmd::I2CAddress < Out::ScrambleGuard, "driver-values payload fits before the guard byte");
static_assert(DriverValuesReply::Mode == DriverValuesReply::CtrlReg + 22, "driver-values reply is 23 bytes");
static_assert(DriverValuesReply::Mode < InSize, "driver-values reply lies inside the input report");
static_assert(OtherSettingsReply::BIN2Steps + 3 < InSize, "other-settings reply lies inside the input report");
static_assert(DriverNameCmd::MaxBytes == 61, "the name command carries at most 61 bytes");
static_assert(DriverNameCmd::Last < Out::ScrambleByte, "the name never reaches the scramble byte");

static_assert(TrajectoryCmd::RequestedSpeed + 3 < Out::ScrambleGuard, "trajectory payload fits before the guard byte");
static_assert(PwmCmd::ReverseB < Out::ScrambleGuard, "PWM payload fits before the guard byte");
static_assert(PwmCmd::ForwardA == PwmCmd::Period + 4 && PwmCmd::ReverseB == PwmCmd::ForwardA + 3,
              "the four duty bytes follow the 32-bit PWM period");
static_assert(BinxTestCmd::Button == Out::Param, "the BINx test index is the first parameter byte");
static_assert(FlashCmd::BlockData + FlashCmd::BlockLength - 1 < Out::ScrambleGuard, "a flash block fits before the guard byte");
static_assert(SignatureReply::Sector < InSize, "signature reply lies inside the input report");

} // namespace Report
