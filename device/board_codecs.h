#pragma once

// The payloads of the board's reports, turned into records and back. Every
// function works on its arguments alone: decoders read a 64-byte input
// report, encoders write the command code and their own bytes into a 65-byte
// output report and leave every other byte as it is.

#include "board_records.h"
#include "driver_settings.h"
#include "firmware_header.h"
#include "pwm_settings.h"

#include <QString>
#include <QtGlobal>

// ---- replies ------------------------------------------------------------------

/// Whether @p report answers the 0x01 request: code 0x01, or the older boot
/// loaders' 0x00 unless its byte 1 says otherwise.
bool isDeviceInfoReply(const unsigned char *report);
/// The 0x01 reply; @p carried is the version of the image the program carries.
DeviceInfo decodeDeviceInfo(const unsigned char *report, AppHeader::Version carried);
/// The scrambling key of a 0x01 reply: its four serial words XORed.
quint32 decodeReportKey(const unsigned char *report);
/// The driver temperature a 0x01 reply carries, degC.
double decodeInfoTemperature(const unsigned char *report);

/// A 0xA0 report on top of @p previous, which gives the running temperature
/// average and the filter's histories.
RTData decodeRealTime(const unsigned char *report, const RTData &previous);
/// Pushes SupplyVoltage and Temperature into their histories and sets the
/// filtered values to the mean of the three middle samples of five.
void filterRealTime(RTData &data);

/// The 0x81 reply.
BoardDriverValues decodeDriverValues(const unsigned char *report);
/// The 0x87 reply over @p previous: only the fields the board keeps change.
TrajectorySettingsRecord decodeOtherSettings(const unsigned char *report, TrajectorySettingsRecord previous);
/// The 0xC0 reply: its printable bytes as Latin-1, control bytes skipped.
QString decodeDriverName(const unsigned char *report);
/// The boot loader's 0x06 reply.
SectorSignature decodeSectorSignature(const unsigned char *report);

// ---- commands -----------------------------------------------------------------

/// 0x80: the registers, the board mode @p modeCode (a Report::DriverModeCode)
/// and the I2C address.
void encodeDriverValues(unsigned char *out, const DriverRegistersRecord &registers, unsigned char modeCode,
                        int i2cAddress);
/// 0xC0: @p name as UTF-8, at most 61 bytes and never ending inside a
/// character, the rest of the report cleared.
void encodeDriverName(unsigned char *out, const QString &name);
/// 0xA1: the driver awake (@p on) or asleep.
void encodeEnableDriver(unsigned char *out, bool on);
/// 0x90: the step timer's reload value and the direction (1 forward).
void encodeStepSpeed(unsigned char *out, qint32 period, int direction);
/// 0xB1: the trajectory, speed-mode and BINx values with the mode bits
/// @p modeBits (OperatingMode::trajectoryModeBits).
void encodeTrajectory(unsigned char *out, const TrajectorySettingsRecord &trajectory, unsigned char modeBits);
/// 0xB0: the PWM period and the four duties.
void encodePwm(unsigned char *out, const PwmSettingsRecord &pwm);
/// 0xB4: a press of BINx button @p button (1 or 2; 0 none).
void encodeBinxTest(unsigned char *out, int button);
/// 0x03: erase flash sector @p sector.
void encodeEraseSector(unsigned char *out, int sector);
/// 0x04: the 32 bytes of @p image (a FlashMap::Size image) at @p address.
void encodeFlashBlock(unsigned char *out, const unsigned char *image, int address);
/// 0x06: the signature of flash sector @p sector.
void encodeReadSectorSignature(unsigned char *out, int sector);
