#pragma once

#include <QString>
#include <QtGlobal>

/// User-level driver settings in physical units, plus the register-level
/// timing codes the Driver setup tab works with.
struct DrvSettingsRecord {
    int StepMode = 0;            ///< 0 full step .. 8 1/256 step
    double FullScaleCurrent = 0; ///< A
    double IdleCurrent = 0;      ///< A
    double ReducedCurrent = 0;   ///< A, used above TemperatureLimit
    int TemperatureLimit = 0;    ///< degC
    int PredriverSpeed = 0;      ///< 0 Fast .. 3 Slowest (= DTIME)
    int DecayMode = 0;           ///< 0..5
    double BlankingTime = 0;     ///< us, (TBLANK + 1) * 0.02
    int AdaptiveBlanking = 0;    ///< 0 off, 1 on
    double MixedDecayTime = 0;   ///< us, (TDECAY + 1) * 0.5
    double FixedOffTime = 0;     ///< us, (TOFF + 1) * 0.5
    QString DriverName;
    bool PWMMode = false;
    quint8 I2CAddress = 0;
    bool BINxButtonsMode = false;
    bool AutoRunMode = false;

    int TBLANK = 0;
    int TDECAY = 0;
    int TOFF = 0;
    int DTIME = 0;
    int TDRIVE = 0;
    int IDRIVE = 0;
};

/// The eight 12-bit driver registers and the three extra words the board keeps beside them.
struct DriverRegistersRecord {
    quint32 CtrlReg = 0;
    quint32 CurrentReg = 0;
    quint32 OffTimeReg = 0;
    quint32 BlankReg = 0;
    quint32 DecayReg = 0;
    quint32 Reg5 = 0;
    quint32 DriveReg = 0;
    quint32 Reg7 = 0;
    quint32 TempLimitWord = 0;
    quint32 IdleCurrentWord = 0;
    quint32 ReducedCurrentWord = 0;
};

/// The motion record, a 48-byte block in this memory order; presets copy it
/// whole. The board's current position and speed are real-time data (RTData).
struct TrajectorySettingsRecord {
    qint32 FinalPosition = 0;
    qint32 RequestedSpeed = 0;
    qint32 MaxSpeed = 0;
    qint32 MaxAccel = 0;
    qint32 MaxDecel = 0;
    qint32 PosLimitUpper = 0;
    qint32 PosLimitLower = 0;
    qint32 BIN1Steps = 0;
    qint32 BIN2Steps = 0;
    qint32 SmallStep = 0;
    qint32 LargeStep = 0;
    bool EnableEndSwitch = false;
    bool NCTypeSwitch = false;
    bool AutoRunInvertDirection = false;
    quint8 TestButtonIndex = 0;
};
static_assert(sizeof(TrajectorySettingsRecord) == 48, "the trajectory block is 48 bytes");
