#pragma once

#include "driver_settings.h"

#include <QString>
#include <QtGlobal>

/// What the board says about itself in its 0x01 device-information reply.
struct DeviceInfo {
    int BLVersionHigh = 0;
    int BLVersionLow = 0;
    int APVersionHigh = 0;
    int APVersionLow = 0;
    int Mode = 0;                  ///< the mode byte; 0xB0 while the boot loader runs
    bool BootloaderMode = false;   ///< the board runs its boot loader, not the application
    bool SignatureValid = false;   ///< a valid application is installed
    bool FirmwareUpToDate = false; ///< the application's version is the carried image's
    /// The serial number as four "0x"-prefixed groups joined by "-", the
    /// reply's last word first.
    QString SerialText;
};

/// The board's live state from its 0xA0 real-time reports.
struct RTData {
    double SupplyVoltage = 0.0;         ///< V, the latest reading
    double Temperature = 0.0;           ///< degC, running average of the readings
    double MotorCurrent = 0.0;          ///< A in force; 0 while the motor is not driven
    double SupplyVoltageFiltered = 0.0; ///< V, the value shown
    double TemperatureFiltered = 0.0;   ///< degC, the value shown
    bool MotorPowerAvailable = false;   ///< the supply reaches the motor's minimum
    bool DriverEnabled = false;         ///< the enable/SLEEP input: the driver is awake
    bool InBootloaderOverride = false;
    bool InStep = false;
    bool InDir = false;
    bool InBin1 = false;
    bool InBin2 = false;
    bool InEndSwitch = false;
    int FaultFlags = 0;       ///< Report::RtReport::FaultBit values
    int DriverMode = 0;       ///< a Report::DriverModeCode, as received
    int DriverState = 0;      ///< a Report::RtReport::DriverStateCode, as received
    int TrajCalcTickRate = 0; ///< trajectory calculation ticks per second
    qint32 CurrentPosition = 0; ///< steps
    qint32 CurrentSpeed = 0;
    /// The last five samples of the filter, newest first.
    double VoltageHistory[5] = {};
    double TemperatureHistory[5] = {};
};

/// What a 0x81 driver-values reply carries.
struct BoardDriverValues {
    DriverRegistersRecord Registers;
    quint8 I2CAddress = 0;
    int ModeCode = 0; ///< a Report::DriverModeCode
};

/// What a boot loader's 0x06 reply carries.
struct SectorSignature {
    int Sector = 0;
    quint32 Signature = 0;
};
