#!/usr/bin/env python3
"""Writes (or checks) the demo installation's parameter tree files, install/ParTrees/*.IN2.

The trees are described below as Python data; this script assigns UPIDs, RAM and ROM addresses
and bit positions, checks what Tolvek and the simulated drive rely on, and writes each file in
the system's text syntax. Hand edits to the .IN2 files would be lost: change the data here.

    make_partrees.py [--check] [DIR]     (DIR defaults to install/ParTrees of this checkout)

--check writes nothing and fails when a file differs from what would be written.

Conventions the files keep:
- A record is "[R type values ]": the type is a dictionary named after the parameter class
  (written in full at its first use, then referred to as @Class), and the values follow the
  type's keys in its sorted order. Dictionaries sort their keys without regard to case, so the
  order here is the case-insensitive one.
- UPIDs: 1000.. for the drive controller, 2000.. for curves, 3000.. for the recorder.
- Memory (addresses in the demo drive's byte addresses): RAM values from 0x040000, live signals
  (the "OsciVar" nodes) from 0x050000, ROM fields in the flash sector from 0x840000. This keeps
  clear of the information blocks (0x800000), the program start (0x801000) and of the RAM and
  flash ranges the tests use (below 0x040000, 0x810000-0x82FFFF).
"""

import os
import sys

# Application flag bits shared by every module (same names, same values).
APP_FLAGS = {"PreLoad": 1, "SavePar": 2, "EditPar": 4, "OsciVar": 8}
PRE, SAVE, EDIT, OSCI = 1, 2, 4, 8
CFG = SAVE | EDIT  # an ordinary setting: saved with the configuration, edited in the view

# Permission: two bits (read, write) per access level; users are level 0, developers level 2.
P_USER_RW = 0x33      # user and developer read and write
P_USER_RO = 0x11      # everybody reads, nobody writes
P_USER_RO_DEV = 0x31  # the user reads, the developer also writes
P_DEV = 0x30          # developer only
P_DIR = 0x11          # directories: shown to both

# AddrUsage.
RAM_R, RAM_W, ROM_R, ROM_W, RUN = 0x0001, 0x0002, 0x0004, 0x0008, 0x0100
AU_SETTING = RAM_R | RAM_W | ROM_W          # read RAM, write RAM and ROM
AU_BOTH = RAM_R | RAM_W | ROM_R | ROM_W      # read both memories (two reads in one batch)
AU_LIVE = RAM_R | RAM_W | RUN                # RAM only, changeable while the program runs
AU_SIGNAL = RAM_R | RUN                      # a live signal
AU_IDENT = ROM_R                             # written at the factory

REGISTRY = ["UInt16", "SInt16", "UInt32", "SInt32", "UInt48", "SInt48", "Directory", "Bool16",
            "String", "CheckDir16", "CheckChild", "RadioDir16", "RadioChild", "ClassDir",
            "EnumDir16", "EnumChild", "RadioDirBit", "RadioChildBit", "CapDir"]
INT_SIZES = {"UInt16": 2, "SInt16": 2, "UInt32": 4, "SInt32": 4, "UInt48": 6, "SInt48": 6}
INT_RANGES = {"UInt16": (0, 65535), "SInt16": (-32768, 32767), "UInt32": (0, 2**32 - 1),
              "SInt32": (-2**31, 2**31 - 1), "UInt48": (0, 2**32 - 1),
              "SInt48": (-2**47, 2**47 - 1)}

COMMON = ["Level", "Caption", "Permission", "AppFlags", "HelpIndex", "AddrUsage", "UseVFlag", "Name"]
KEYS = {
    "int": COMMON + ["DisplayMode", "UPID", "UUID", "RomAddress", "RamAddress", "MinValue",
                     "MaxValue", "DefValue"],
    "Bool16": COMMON + ["SetVFlag", "UPID", "DefValue", "RomAddress", "RomBitAddr", "RamAddress",
                        "RamBitAddr"],
    "String": COMMON + ["DefValue", "UPID", "RomAddress", "RamAddress", "MaxSize"],
    "word": COMMON + ["UPID", "DefValue", "RomAddress", "RamAddress"],
    "RadioDirBit": COMMON + ["DefValue", "UPID", "RomAddress", "RomBitAddr", "RamAddress",
                             "RamBitAddr"],
    "child": COMMON + ["SetVFlag", "ChildValue"],
    "EnumChild": COMMON + ["ChildValue"],
    "dir": COMMON,
}
KEY_SET = {**{c: "int" for c in INT_SIZES}, "Bool16": "Bool16", "String": "String",
           "CapDir": "String", "RadioDir16": "word", "CheckDir16": "word", "EnumDir16": "word",
           "RadioDirBit": "RadioDirBit", "RadioChild": "child", "CheckChild": "child",
           "RadioChildBit": "child", "EnumChild": "EnumChild", "Directory": "dir",
           "ClassDir": "dir"}
CHILD_OF = {"RadioChild": "RadioDir16", "CheckChild": "CheckDir16", "EnumChild": "EnumDir16",
            "RadioChildBit": "RadioDirBit"}
DIR_CLASSES = {"Directory", "ClassDir", "CapDir", "RadioDir16", "CheckDir16", "EnumDir16",
               "RadioDirBit"}


def sorted_keys(keys):
    return sorted(set(keys), key=lambda k: k.lower())


class Node:
    """One parameter record; children are nested nodes (written in pre-order)."""

    def __init__(self, cls, name, caption, children=(), **fields):
        assert cls in REGISTRY, cls
        self.cls, self.name, self.caption = cls, name, caption
        self.children = list(children)
        self.f = fields


# Shorthands for the tree descriptions.
def CLASSDIR(name, caption, *children, **kw): return Node("ClassDir", name, caption, children, **kw)
def DIR(name, caption, *children, **kw): return Node("Directory", name, caption, children, **kw)
def INT(cls, name, caption, default, lo=None, hi=None, mode="DEC", unit=0, au=AU_SETTING,
        perm=P_USER_RW, app=CFG, **kw):
    rlo, rhi = INT_RANGES[cls]
    return Node(cls, name, caption, (), DefValue=default, MinValue=rlo if lo is None else lo,
                MaxValue=rhi if hi is None else hi, DisplayMode=mode, UUID=unit, AddrUsage=au,
                Permission=perm, AppFlags=app, **kw)
def SCALED(cls, name, caption, unit, default, lo=None, hi=None, **kw):
    return INT(cls, name, caption, default, lo, hi, mode="SCALED", unit=unit, **kw)
def SIGNAL(cls, name, caption, mode="SCALED", unit=0, **kw):
    kw.setdefault("app", OSCI)
    return INT(cls, name, caption, 0, mode=mode, unit=unit, au=AU_SIGNAL, perm=P_USER_RO, ram="signal", **kw)
def BOOL(name, caption, default=0, sets=(), au=AU_SETTING, perm=P_USER_RW, app=CFG, **kw):
    return Node("Bool16", name, caption, (), DefValue=default, SetVFlag=list(sets), AddrUsage=au,
                Permission=perm, AppFlags=app, **kw)
def STRING(name, caption, default, size, au=AU_SETTING, perm=P_USER_RW, app=CFG, **kw):
    return Node("String", name, caption, (), DefValue=default, MaxSize=size, AddrUsage=au,
                Permission=perm, AppFlags=app, **kw)
def CAPDIR(name, caption, default, size, *children, **kw):
    kw.setdefault("AddrUsage", AU_SETTING | ROM_R)
    kw.setdefault("Permission", P_USER_RW)
    kw.setdefault("AppFlags", CFG)
    return Node("CapDir", name, caption, children, DefValue=default, MaxSize=size, **kw)
def GROUP(cls, name, caption, default, *children, au=AU_SETTING, perm=P_USER_RW, app=CFG, **kw):
    return Node(cls, name, caption, children, DefValue=default, AddrUsage=au, Permission=perm,
                AppFlags=app, **kw)
def CHILD(cls, name, caption, value, sets=(), **kw):
    fields = dict(ChildValue=value, **kw)
    if cls != "EnumChild":
        fields["SetVFlag"] = list(sets)
    return Node(cls, name, caption, (), **fields)


# A radio, check or enumeration directory and its children, each (name, caption) or (name,
# caption, flags it sets); a child's value is its place in the list.
def CHOICE(cls, name, caption, default, *choices, **kw):
    child_cls = {group: child for child, group in CHILD_OF.items()}[cls]
    children = [CHILD(child_cls, choice[0], choice[1], value, *choice[2:]) for value, choice in enumerate(choices)]
    return GROUP(cls, name, caption, default, *children, **kw)


# A module's units, each in its three systems of measurement as (caption, offset, scale); the
# numbers are written as given, so a scale keeps the digits it was written with.
def UNIT(uuid, name, si, metric, imperial):
    (sc, so, ss), (mc, mo, ms), (ic, io, iscale) = si, metric, imperial
    return (f"    [D /UUID {uuid} /UnitName '{name}' /SICaption '{sc}' /SIOffset {so} /SIScale {ss}\n"
            f"       /MetricCaption '{mc}' /MetricOffset {mo} /MetricScale {ms}\n"
            f"       /ImperialCaption '{ic}' /ImperialOffset {io} /ImperialScale {iscale} ]\n")


def UNITS(*units):
    return "  /Units [A\n" + "".join(units) + "  ]\n"


# ---------------------------------------------------------------------------------------------
# QVDRIVE_CONTROL_V3S1: the drive controller.

# Units: 1 position (um), 2 speed (um/s), 3 acceleration (10 um/s2), 4 current (mA),
# 5 temperature (0.1 K), 6 time (50 us).
POS, SPD, ACC, CUR, TMP, TIM = 1, 2, 3, 4, 5, 6

def control_tree():
    motor = CLASSDIR("Motor", "Motor",
        CHOICE("RadioDir16", "MotorType", "Motor type", 0,
               ("MotorTypeQLM1", "Linear motor QLM 10"),
               ("MotorTypeQLM2", "Linear motor QLM 20"),
               ("MotorTypeCustom", "Custom motor", ["CustomMotor"]),
               app=CFG | PRE),
        DIR("MotorDataSheet", "Motor data sheet",
            SCALED("UInt32", "MotorRatedCurrentStd", "Rated current", CUR, 4200, au=AU_IDENT, perm=P_USER_RO, app=0),
            SCALED("UInt32", "MotorPeakCurrentStd", "Peak current", CUR, 12600, au=AU_IDENT, perm=P_USER_RO, app=0),
            SCALED("UInt32", "MotorPolePitchStd", "Pole pitch", POS, 30000, au=AU_IDENT, perm=P_USER_RO, app=0),
            SCALED("UInt16", "MotorMaxTempStd", "Maximum winding temperature", TMP, 1200, au=AU_IDENT, perm=P_USER_RO, app=0),
            UseVFlag="StandardMotor"),
        DIR("MotorCustom", "Custom motor",
            SCALED("UInt32", "MotorPolePitch", "Pole pitch", POS, 30000, 1000, 200000),
            SCALED("UInt32", "MotorRatedCurrent", "Rated current", CUR, 3000, 100, 40000),
            SCALED("UInt32", "MotorPeakCurrent", "Peak current", CUR, 9000, 100, 120000),
            INT("UInt32", "MotorForceConstant", "Force constant [mN/A]", 18500, 100, 500000),
            INT("UInt16", "MotorResistance", "Phase resistance [mOhm]", 2400, 10, 60000),
            INT("UInt16", "MotorInductance", "Phase inductance [uH]", 1800, 10, 60000),
            SCALED("UInt16", "MotorMaxTemp", "Maximum winding temperature", TMP, 1100, 300, 1800),
            INT("UInt32", "MotorMass", "Moving mass [g]", 1200, 1, 1000000),
            STRING("MotorCustomName", "Motor name", "MY MOTOR", 16),
            UseVFlag="CustomMotor"),
        CHOICE("EnumDir16", "Commutation", "Commutation", 1,
               ("CommutationHall", "Hall sensors"),
               ("CommutationWake", "Wake and shake"),
               ("CommutationAbs", "Absolute encoder")),
        CHOICE("RadioDir16", "EncoderType", "Encoder", 0,
               ("EncoderIncremental", "Incremental (A/B/Z)"),
               ("EncoderSinCos", "Sine/cosine 1 Vpp"),
               ("EncoderSerial", "Serial absolute")),
        SCALED("UInt32", "EncoderResolution", "Encoder resolution", POS, 1, 1, 1000),
        BOOL("EncoderInvert", "Invert counting direction"),
        BOOL("BrakeInstalled", "Holding brake installed", sets=["BrakeInstalled"], app=CFG | PRE),
        DIR("Brake", "Brake",
            SCALED("UInt16", "BrakeReleaseDelay", "Release delay", TIM, 2000, 0, 40000),
            SCALED("UInt16", "BrakeEngageDelay", "Engage delay", TIM, 1000, 0, 40000),
            BOOL("BrakeTestOnEnable", "Test brake when enabling"),
            DIR("CustomBrake", "Custom brake timing",
                SCALED("UInt16", "BrakeCustomRelease", "Coil release time", TIM, 600, 0, 40000),
                SCALED("UInt16", "BrakeCustomHold", "Hold voltage time", TIM, 400, 0, 40000),
                INT("UInt16", "BrakeCustomPwm", "Hold voltage [%]", 50, 10, 100),
                UseVFlag="CustomBrake"),
            UseVFlag="BrakeInstalled"),
        INT("SInt16", "MotorCommOffset", "Commutation offset [0.1 deg]", 0, -1800, 1800),
    )
    controller = CLASSDIR("Controller", "Controller",
        CHOICE("RadioDirBit", "ControlMode", "Control mode", 0,
               ("ControlModePos", "Position"),
               ("ControlModeVel", "Velocity"),
               ("ControlModeCur", "Current"),
               ("ControlModeGantry", "Gantry position")),
        DIR("PositionLoop", "Position loop",
            INT("UInt16", "PosKp", "Proportional gain", 120, 0, 10000, au=AU_LIVE | ROM_W),
            INT("UInt16", "PosKi", "Integral gain", 0, 0, 10000, au=AU_LIVE | ROM_W),
            INT("UInt16", "PosKd", "Derivative gain", 15, 0, 10000, au=AU_LIVE | ROM_W),
            INT("UInt16", "PosFeedForwardVel", "Velocity feed-forward [%]", 100, 0, 150, au=AU_LIVE | ROM_W),
            INT("UInt16", "PosFeedForwardAcc", "Acceleration feed-forward [%]", 80, 0, 150, au=AU_LIVE | ROM_W),
            SCALED("UInt16", "PosDeadband", "Dead band", POS, 0, 0, 1000)),
        DIR("VelocityLoop", "Velocity loop",
            INT("UInt16", "VelKp", "Proportional gain", 800, 0, 30000, au=AU_LIVE | ROM_W),
            INT("UInt16", "VelKi", "Integral gain", 40, 0, 30000, au=AU_LIVE | ROM_W),
            SCALED("UInt16", "VelFilter", "Speed filter", TIM, 2, 0, 200, au=AU_LIVE | ROM_W),
            SCALED("UInt32", "VelIntegralLimit", "Integral limit", CUR, 5000, 0, 120000)),
        DIR("CurrentLoop", "Current loop",
            INT("UInt16", "CurKp", "Proportional gain", 300, 0, 30000),
            INT("UInt16", "CurKi", "Integral gain", 60, 0, 30000),
            INT("UInt16", "CurBandwidth", "Bandwidth [Hz]", 2000, 100, 8000),
            BOOL("CurDecoupling", "Voltage decoupling", 1)),
        DIR("Filters", "Filters",
            BOOL("NotchEnable", "Notch filter", 0, sets=["NotchFilter"]),
            DIR("Notch", "Notch filter settings",
                INT("UInt16", "NotchFrequency", "Centre frequency [Hz]", 400, 20, 4000, au=AU_LIVE | ROM_W),
                INT("UInt16", "NotchWidth", "Width [Hz]", 50, 5, 1000, au=AU_LIVE | ROM_W),
                INT("UInt16", "NotchDepth", "Depth [dB]", 20, 0, 60, au=AU_LIVE | ROM_W),
                UseVFlag="NotchFilter"),
            SCALED("UInt16", "SetpointFilter", "Set-point filter", TIM, 0, 0, 2000)),
        SCALED("SInt32", "GantryOffset", "Gantry offset", POS, 0, -100000, 100000, UseVFlag="GantryMode"),
        BOOL("GantryEnable", "Gantry coupling", 0, sets=["GantryMode"]),
        INT("UInt32", "CycleCounter", "Control cycles", 0, au=AU_SIGNAL, perm=P_USER_RO, app=0, mode="DEC"),
    )
    limits = CLASSDIR("Limits", "Limits",
        SCALED("SInt32", "PosLimitNeg", "Negative position limit", POS, -200000, -2000000000, 0),
        SCALED("SInt32", "PosLimitPos", "Positive position limit", POS, 200000, 0, 2000000000),
        BOOL("PosLimitsEnable", "Software position limits", 1),
        SCALED("UInt32", "SpeedLimit", "Maximum speed", SPD, 2000000, 1000, 10000000, au=AU_LIVE | ROM_W),
        SCALED("UInt32", "AccLimit", "Maximum acceleration", ACC, 5000000, 100, 100000000, au=AU_LIVE | ROM_W),
        SCALED("UInt32", "DecLimit", "Maximum deceleration", ACC, 5000000, 100, 100000000, au=AU_LIVE | ROM_W),
        SCALED("UInt32", "QuickStopDec", "Quick stop deceleration", ACC, 20000000, 100, 100000000),
        SCALED("UInt32", "CurrentLimit", "Current limit", CUR, 8000, 100, 120000, au=AU_LIVE | ROM_W),
        SCALED("UInt32", "FollowingErrorLimit", "Following error window", POS, 2000, 10, 1000000),
        SCALED("UInt16", "FollowingErrorTime", "Following error time", TIM, 100, 0, 20000),
        SCALED("UInt32", "InPositionWindow", "In-position window", POS, 20, 0, 100000),
        SCALED("UInt16", "InPositionTime", "In-position time", TIM, 40, 0, 20000),
        SCALED("UInt16", "TempWarning", "Temperature warning", TMP, 700, 0, 1500),
        SCALED("UInt16", "TempShutdown", "Temperature shutdown", TMP, 850, 0, 1500),
        INT("UInt16", "BusVoltageMin", "Minimum bus voltage [V]", 18, 12, 80),
        INT("UInt16", "BusVoltageMax", "Maximum bus voltage [V]", 60, 24, 90),
        SCALED("UInt32", "I2tLimit", "I2t current", CUR, 4000, 100, 40000),
        SCALED("UInt16", "I2tTime", "I2t time constant", TIM, 40000, 200, 65000),
    )
    io = CLASSDIR("IO", "I/O",
        CHOICE("CheckDir16", "InputFunctions", "Input functions", 0x0003,
               ("InLimitPos", "Positive limit switch", ["LimitSwitches"]),
               ("InLimitNeg", "Negative limit switch", ["LimitSwitches"]),
               ("InHome", "Home switch"),
               ("InEnable", "Hardware enable"),
               ("InBrakeRelease", "Manual brake release"),
               ("InQuickStop", "Quick stop")),
        CHOICE("RadioDir16", "LimitPolarity", "Limit switch polarity", 0,
               ("LimitActiveHigh", "Active high"),
               ("LimitActiveLow", "Active low (fail safe)"),
               UseVFlag="LimitSwitches"),
        INT("UInt16", "DigitalInputs", "Digital inputs", 0, mode="BIN", au=AU_SIGNAL, perm=P_USER_RO, app=OSCI, ram="signal"),
        INT("UInt16", "DigitalOutputs", "Digital outputs", 0, mode="BIN", au=AU_LIVE, app=EDIT),
        INT("UInt16", "InputInvertMask", "Input inversion mask", 0x0000, mode="HEX"),
        INT("UInt16", "InputFilterMask", "Input filter mask", 0x00FF, mode="HEX"),
        INT("UInt16", "OutputSafeState", "Outputs after a fault", 0x0000, mode="BIN"),
        CHOICE("RadioDir16", "Output1Function", "Output 1 function", 1,
               ("Out1Manual", "Manual"),
               ("Out1Ready", "Drive ready"),
               ("Out1InPos", "In position"),
               ("Out1Brake", "Brake control")),
        CHOICE("RadioDir16", "Output2Function", "Output 2 function", 0,
               ("Out2Manual", "Manual"),
               ("Out2Fault", "Fault"),
               ("Out2Warning", "Warning")),
        DIR("AnalogInput", "Analog input",
            INT("SInt16", "AnalogOffset", "Offset [mV]", 0, -10000, 10000),
            INT("SInt16", "AnalogGain", "Gain [0.001]", 1000, -32000, 32000),
            INT("UInt16", "AnalogDeadband", "Dead band [mV]", 0, 0, 1000),
            INT("SInt16", "AnalogValue", "Analog input [mV]", 0, au=AU_SIGNAL, perm=P_USER_RO, app=OSCI, ram="signal")),
    )
    comm = CLASSDIR("Communication", "Communication",
        INT("UInt16", "NodeAddress", "Node address", 1, 1, 127, app=CFG | PRE),
        CHOICE("RadioDir16", "SerialBaud", "Serial baud rate", 3,
               ("Baud9600", "9600"),
               ("Baud19200", "19200"),
               ("Baud57600", "57600"),
               ("Baud115200", "115200")),
        CHOICE("CheckDir16", "ProtocolOptions", "Protocol options", 0x0001,
               ("OptChecksum", "Checksum on every frame"),
               ("OptEvents", "Send controller events"),
               ("OptMessages", "Send new messages"),
               ("OptBroadcast", "Answer broadcasts")),
        SCALED("UInt16", "CommTimeout", "Connection time-out", TIM, 20000, 0, 65000),
        BOOL("CommStopOnTimeout", "Stop the motor on time-out", 1),
        BOOL("FieldbusEnable", "Field bus", 0, sets=["Fieldbus"]),
        DIR("Fieldbus", "Field bus",
            INT("UInt16", "FieldbusNode", "Field bus node", 2, 1, 127),
            INT("UInt32", "FieldbusCycle", "Cycle time [us]", 1000, 125, 100000),
            INT("UInt16", "FieldbusPdoMap", "PDO mapping", 0x0003, mode="HEX"),
            STRING("FieldbusStation", "Station name", "qv-axis-1", 24),
            UseVFlag="Fieldbus"),
    )
    ident = CLASSDIR("Identification", "Identification",
        STRING("SerialNumber", "Serial number", "QV3-000417", 16, au=AU_IDENT, perm=P_USER_RO, app=PRE),
        STRING("HardwareRevision", "Hardware revision", "C2", 8, au=AU_IDENT, perm=P_USER_RO, app=PRE),
        STRING("FirmwareBuild", "Firmware build", "3.1.0-demo", 16, au=AU_IDENT, perm=P_USER_RO, app=PRE),
        STRING("ManufacturingDate", "Manufacturing date", "2026-03-17", 12, au=AU_IDENT, perm=P_USER_RO, app=0),
        STRING("ProductName", "Product", "QUARVO QV3 servo drive", 31, au=AU_IDENT, perm=P_USER_RO, app=PRE),
        INT("UInt48", "OperatingHours", "Operating time [s]", 1234567, au=AU_IDENT | RAM_R, perm=P_USER_RO, app=0),
        INT("UInt48", "PowerCycles", "Power cycles", 318, au=AU_IDENT, perm=P_USER_RO, app=0),
        INT("UInt48", "EnableCycles", "Enable cycles", 5120, au=AU_IDENT, perm=P_USER_RO, app=0),
        INT("SInt48", "TravelTotal", "Total travel", 0, unit=POS, mode="SCALED", au=AU_BOTH, perm=P_USER_RO_DEV, app=0),
        INT("UInt16", "DeviceTypeWord", "Device type", 0x0100, mode="HEX", au=AU_IDENT, perm=P_USER_RO, app=0),
        CAPDIR("AxisLabel", "Axis", "Axis 1", 24,
               STRING("AxisInstaller", "Installed by", "", 24),
               STRING("AxisLocation", "Location", "", 24),
               STRING("AxisNote", "Note", "", 31)),
    )
    monitor = CLASSDIR("Monitor", "Monitor",
        SIGNAL("SInt32", "ActPosition", "Actual position", unit=POS),
        SIGNAL("SInt32", "SetPosition", "Position set-point", unit=POS),
        SIGNAL("SInt32", "FollowingError", "Following error", unit=POS),
        SIGNAL("SInt32", "ActSpeed", "Actual speed", unit=SPD),
        SIGNAL("SInt32", "SetSpeed", "Speed set-point", unit=SPD),
        SIGNAL("SInt32", "ActCurrent", "Actual current", unit=CUR),
        SIGNAL("SInt32", "SetCurrent", "Current set-point", unit=CUR),
        SIGNAL("UInt16", "BusVoltage", "Bus voltage [0.1 V]", mode="DEC"),
        SIGNAL("UInt16", "DriveTemperature", "Drive temperature", unit=TMP),
        SIGNAL("UInt16", "MotorTemperature", "Motor temperature", unit=TMP),
        SIGNAL("UInt16", "I2tLoad", "I2t load [%]", mode="DEC"),
        SIGNAL("UInt16", "StatusWord", "Status word", mode="HEX"),
        SIGNAL("UInt16", "FaultWord", "Fault word", mode="HEX"),
        SIGNAL("UInt16", "WarningWord", "Warning word", mode="BIN"),
        SIGNAL("SInt16", "PhaseCurrentU", "Phase current U", unit=CUR),
        SIGNAL("SInt16", "PhaseCurrentV", "Phase current V", unit=CUR),
    )
    service = CLASSDIR("Service", "Service",
        INT("SInt16", "CurrentOffsetU", "Current sensor offset U", 0, -2048, 2047, perm=P_DEV, au=AU_BOTH),
        INT("SInt16", "CurrentOffsetV", "Current sensor offset V", 0, -2048, 2047, perm=P_DEV, au=AU_BOTH),
        INT("UInt16", "CurrentGain", "Current sensor gain [0.001]", 1000, 500, 2000, perm=P_DEV, au=AU_BOTH),
        INT("UInt16", "PwmFrequency", "PWM frequency [Hz]", 16000, 4000, 32000, perm=P_DEV, au=AU_BOTH),
        INT("UInt16", "DeadTime", "Dead time [ns]", 500, 100, 3000, perm=P_DEV, au=AU_BOTH),
        INT("UInt32", "DebugMask", "Debug channels", 0, mode="HEX", perm=P_DEV, au=AU_LIVE),
        BOOL("FactoryMode", "Factory mode", 0, perm=P_DEV, app=EDIT, sets=["FactoryMode"]),
        DIR("Factory", "Factory settings",
            STRING("FactorySerial", "Serial number (factory)", "QV3-000417", 16, perm=P_DEV, au=ROM_R | ROM_W),
            INT("UInt48", "FactoryHoursPreset", "Operating time preset [s]", 0, perm=P_DEV, au=ROM_R | ROM_W),
            INT("SInt48", "FactoryTravelPreset", "Travel preset", 0, unit=POS, mode="SCALED", perm=P_DEV, au=ROM_R | ROM_W | RAM_W),
            UseVFlag="FactoryMode", Permission=P_DEV),
        Permission=P_DEV,
    )
    return [motor, controller, limits, io, comm, ident, monitor, service]


CONTROL_FLAGS = [
    ("B", "CustomMotor", None), ("B", "BrakeInstalled", None), ("B", "NotchFilter", None),
    ("B", "GantryMode", None), ("B", "LimitSwitches", None), ("B", "Fieldbus", None),
    ("B", "FactoryMode", None),
    ("C", "StandardMotor", ["CustomMotor", "!"]),
    ("C", "CustomBrake", ["CustomMotor", "BrakeInstalled", "&"]),
]

# ---------------------------------------------------------------------------------------------
# QVMOTION_CURVES_V2S0: motion curves. Units 20 (curve time, ms) and 21 (curve position, um).
CTIME, CPOS = 20, 21

def curves_tree():
    return [CLASSDIR("Curves", "Curves",
        INT("UInt16", "CurveCount", "Curves stored", 0, au=RAM_R, perm=P_USER_RO, app=PRE),
        INT("UInt16", "CurveMaxPoints", "Points per curve", 1024, au=AU_IDENT, perm=P_USER_RO, app=0),
        INT("UInt16", "CurveActive", "Active curve", 0, 0, 15, au=AU_LIVE | ROM_W),
        CHOICE("RadioDir16", "CurveInterpolation", "Interpolation", 1,
               ("CurveInterpLinear", "Linear"),
               ("CurveInterpSpline", "Cubic spline"),
               ("CurveInterpHold", "Hold")),
        CHOICE("CheckDir16", "CurveOptions", "Curve options", 0x0002,
               ("CurveOptCyclic", "Cyclic"),
               ("CurveOptRelative", "Relative to start"),
               ("CurveOptScale", "Scale with speed override", ["CurveScaling"])),
        DIR("CurveTiming", "Timing",
            SCALED("UInt32", "CurvePeriod", "Period", CTIME, 1000, 1, 3600000),
            SCALED("UInt32", "CurveStartDelay", "Start delay", CTIME, 0, 0, 60000),
            SCALED("UInt16", "CurveSampleTime", "Point spacing", CTIME, 10, 1, 1000),
            INT("UInt16", "CurveSpeedOverride", "Speed override [%]", 100, 1, 200, au=AU_LIVE | ROM_W)),
        DIR("CurveGeometry", "Geometry",
            SCALED("SInt32", "CurveOffset", "Position offset", CPOS, 0, -1000000, 1000000),
            SCALED("SInt32", "CurveAmplitude", "Amplitude", CPOS, 10000, -1000000, 1000000),
            SCALED("SInt32", "CurveMasterLength", "Master length", CPOS, 100000, 1, 10000000)),
        DIR("CurveScaling", "Override scaling",
            INT("UInt16", "CurveOverrideMin", "Minimum override [%]", 10, 1, 100),
            INT("UInt16", "CurveOverrideMax", "Maximum override [%]", 150, 100, 200),
            UseVFlag="CurveScaling"),
        DIR("CurveCustomMotor", "Custom motor curve limits",
            SCALED("UInt32", "CurveCustomMaxAmp", "Maximum amplitude", CPOS, 50000, 0, 1000000),
            SCALED("UInt32", "CurveCustomMinPeriod", "Minimum period", CTIME, 50, 1, 60000),
            UseVFlag="CustomMotor"),
        DIR("CurveMaster", "Master axis",
            CHOICE("RadioDir16", "CurveMasterSource", "Master source", 0,
                   ("CurveMasterTime", "Time"),
                   ("CurveMasterEncoder", "External encoder"),
                   ("CurveMasterVirtual", "Virtual axis")),
            INT("SInt32", "CurveMasterGearNum", "Gear numerator", 1, -100000, 100000),
            INT("SInt32", "CurveMasterGearDen", "Gear denominator", 1, 1, 100000)),
        STRING("CurveName", "Curve name", "Sine 10 mm", 24),
        INT("UInt32", "CurveChecksum", "Curve table checksum", 0, mode="HEX", au=RAM_R, perm=P_USER_RO, app=0),
        BOOL("CurveRunning", "Curve running", 0, au=RAM_R | RUN, perm=P_USER_RO, app=0),
        SIGNAL("SInt32", "CurveSetpoint", "Curve position set-point", unit=CPOS),
        SIGNAL("UInt32", "CurvePhase", "Curve time", unit=CTIME, app=0),
    )]


CURVES_FLAGS = [("B", "CurveScaling", None), ("I", "CustomMotor", None)]

# ---------------------------------------------------------------------------------------------
# QVSCOPE_RECORDER_V1S4_DEMO: the signal recorder. Unit 30: sample time in 50 us.
STIME = 30

def recorder_tree():
    return [CLASSDIR("Recorder", "Recorder",
        SCALED("UInt16", "RecSampleTime", "Sample time", STIME, 2, 1, 20000, app=CFG | PRE),
        INT("UInt16", "RecChannels", "Channels", 4, 1, 8),
        INT("UInt16", "RecBufferSize", "Samples per channel", 4096, au=AU_IDENT, perm=P_USER_RO, app=PRE),
        INT("UInt16", "RecPreTrigger", "Pre-trigger [%]", 10, 0, 100),
        CHOICE("RadioDir16", "RecTriggerMode", "Trigger", 0,
               ("RecTrigNone", "Immediately"),
               ("RecTrigRising", "Rising edge"),
               ("RecTrigFalling", "Falling edge")),
        INT("SInt32", "RecTriggerLevel", "Trigger level", 0),
        DIR("RecSources", "Channel sources",
            INT("UInt32", "RecSource1", "Channel 1 address", 0x050000, mode="HEX"),
            INT("UInt32", "RecSource2", "Channel 2 address", 0x05000C, mode="HEX"),
            INT("UInt32", "RecSource3", "Channel 3 address", 0x050014, mode="HEX")),
        INT("UInt16", "RecState", "Recorder state", 0, au=RAM_R | RUN, perm=P_USER_RO, app=0),
    )]


RECORDER_FLAGS = []

# ---------------------------------------------------------------------------------------------
# QVAXO_CONTROLLER_V1S0: the Axo motion controller's set-up. Its units are numbered so that the
# position unit comes sixth in the device's unit list (ordered by UUID text), where the Axo
# service looks for it: 40 current (mA), 41 speed (um/s), 42 time (ms), 43 force (mN),
# 44 voltage (mV), 45 position (10 nm).
ACUR, ASPD, ATIM, AFRC, AVLT, APOS = 40, 41, 42, 43, 44, 45
AXO = CFG | PRE  # the Axo service copies its set-up from the values read at start
AXO_AU = AU_LIVE | ROM_W  # the controller's program always runs: its set-up is changed while it runs

def axo_tree():
    return [CLASSDIR("Axo", "Axo controller",
        INT("UInt16", "OS_DevType", "Device type", 0x431, mode="HEX", au=AU_IDENT, perm=P_USER_RO, app=PRE),
        DIR("AxoActuator", "Actuator",
            INT("UInt16", "AXO_ACT_TYPE", "Actuator type", 1, 0, 99, app=AXO, au=AXO_AU),
            SCALED("SInt32", "AXO_MOD_MAX_POS", "Maximum position", APOS, 5000000, 0, 200000000, app=AXO, au=AXO_AU),
            SCALED("SInt32", "AXO_MOT_S", "Stroke", APOS, 10000000, 0, 200000000, app=AXO, au=AXO_AU),
            SCALED("SInt32", "AXO_MOT_ZP", "Zero point", APOS, 0, -100000000, 100000000, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_MOD_MOVEDPART", "Moved part (0 slider, 1 stator)", 0, 0, 1, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_MOD_TEMP_MODEL", "Temperature model", 1, 0, 3, app=AXO, au=AXO_AU),
            SCALED("SInt32", "AXO_INPOS_RANGE", "In-position window", APOS, 1000, 0, 1000000, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_MOD_DRYFRICTION", "Dry friction [mN]", 0, 0, 60000, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_MOD_VISCFRICTION", "Viscous friction [mN s/m]", 0, 0, 60000, app=AXO, au=AXO_AU),
            SCALED("UInt32", "AXO_BOX_MAX_CURRENT", "Maximum current", ACUR, 3000, 100, 20000, app=AXO, au=AXO_AU)),
        DIR("AxoHoming", "Homing",
            INT("UInt16", "AXO_HOME_MODE", "Homing mode", 0, 0, 7, app=AXO, au=AXO_AU),
            SCALED("SInt32", "AXO_HOME_IN_SLIDERHOME", "Slider home (inward)", APOS, 0, -100000000, 100000000, app=AXO, au=AXO_AU),
            SCALED("SInt32", "AXO_HOME_OUT_SLIDERHOME", "Slider home (outward)", APOS, 0, -100000000, 100000000, app=AXO, au=AXO_AU),
            SCALED("SInt32", "AXO_HOME_IN_HOMEINIT", "Home init (inward)", APOS, 0, -100000000, 100000000, app=AXO, au=AXO_AU),
            SCALED("SInt32", "AXO_HOME_OUT_HOMEINIT", "Home init (outward)", APOS, 0, -100000000, 100000000, app=AXO, au=AXO_AU),
            SCALED("UInt32", "AXO_HOME_CURRENT_LIMIT", "Homing current limit", ACUR, 1000, 0, 20000, app=AXO, au=AXO_AU),
            INT("UInt32", "AXO_HOME_VELOCITY", "Homing speed [um/s]", 10000, 1, 2000000, app=AXO, au=AXO_AU)),
        DIR("AxoInputs", "Inputs",
            SCALED("UInt16", "AXO_DEBOUNCE_TIME", "Debounce time", ATIM, 10, 0, 1000, app=AXO, au=AXO_AU),
            BOOL("AXO_EnableInputInUse", "Enable input in use", 1, app=AXO, au=AXO_AU),
            BOOL("AXO_HomeInputInUse", "Home input in use", 0, app=AXO, au=AXO_AU),
            BOOL("AXO_InvStopInputInUse", "Inverted stop input in use", 0, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_MOD_EXT_SENSORTYPE", "External sensor type", 0, 0, 9, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_MOD_EXT_CONFIG", "External sensor set-up", 0, 0, 0xFFFF, mode="HEX", app=AXO, au=AXO_AU),
            INT("UInt32", "AXO_MOD_EXT_RESOLUTION", "External sensor resolution [nm]", 1000, 1, 1000000, app=AXO, au=AXO_AU)),
        DIR("AxoRegeneration", "Regeneration",
            INT("UInt16", "AXO_BLEEDERTYPE", "Bleeder type", 0, 0, 3, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_BLEEDER_OFFVOLTAGE", "Bleeder off voltage [mV]", 45000, 0, 60000, app=AXO, au=AXO_AU)),
        DIR("AxoCommands", "Command execution",
            INT("UInt16", "AXO_RETARDATION_TIME", "Retardation time [ms]", 0, 0, 10000, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_JITTER_TIME", "Jitter time [ms]", 0, 0, 1000, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_CMD_MODE", "Command mode", 0, 0, 3, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_CMD_FB_MODE", "Feedback mode", 0, 0, 3, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_CMD_FB_FIX_NO", "Fixed feedback command", 0, 0, 64, app=AXO, au=AXO_AU)),
        DIR("AxoGains", "Control gains",
            INT("UInt16", "AXO_P_Gain", "P gain", 120, 0, 10000, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_D_Gain", "D gain", 30, 0, 10000, app=AXO, au=AXO_AU),
            INT("UInt16", "AXO_I_Gain", "I gain", 5, 0, 10000, app=AXO, au=AXO_AU)),
    )]


AXO_FLAGS = []

AXO_REST = UNITS(
    UNIT(40, "AxoCurrent", ("A", 0, "0.001"), ("mA", 0, 1), ("A", 0, "0.001")),
    UNIT(41, "AxoSpeed", ("m/s", 0, "0.000001"), ("mm/s", 0, "0.001"), ("in/s", 0, "0.0000393700787401575")),
    UNIT(42, "AxoTime", ("s", 0, "0.001"), ("ms", 0, 1), ("s", 0, "0.001")),
    UNIT(43, "AxoForce", ("N", 0, "0.001"), ("N", 0, "0.001"), ("lbf", 0, "0.000224808943")),
    UNIT(44, "AxoVoltage", ("V", 0, "0.001"), ("V", 0, "0.001"), ("V", 0, "0.001")),
    UNIT(45, "AxoPosition", ("m", 0, "0.00000001"), ("mm", 0, "0.00001"), ("in", 0, "0.000000393700787401575")),
)

# ---------------------------------------------------------------------------------------------
# The parts of each module that are not parameters, kept as they were.

# What the drive writes into its message log (the simulator's message buffer writes the same
# sources and values): drive events by value, flash refusals and erases with the address
# (high and low word) and status in the extra words, the clock's wraps, and motor fault flags
# with the current (mA) and temperature (degC) in the extra words. The records' type is named
# once and referred to afterwards.
MESSAGE_SOURCES = """  /MessageSources [A
    [D /Name 'Drive' /Caption 'Drive' /SourceID 1 /MsgArr [A
      [D /MSGType 4 /RadioChildArray [A
        [R [D:MsgChild /Caption '' /Value 0 ] [A 'Power on' 1 ] ]
        [R @MsgChild [A 'Program started' 2 ] ]
        [R @MsgChild [A 'Program stopped' 4 ] ]
        [R @MsgChild [A 'Reset' 8 ] ]
        [R @MsgChild [A 'Login' 16 ] ]
      ] ]
    ] ]
    [D /Name 'Flash' /Caption 'Flash' /SourceID 2 /MsgArr [A
      [D /MSGType 4 /RadioChildArray [A
        [R @MsgChild [A 'Write refused at #1,1,HEX,0,0#:#0,1,HEX,0,0#, status #2,1,DEC,0,0#' 1 ] ]
        [R @MsgChild [A 'Sector erased at #1,1,HEX,0,0#:#0,1,HEX,0,0#' 2 ] ]
      ] ]
    ] ]
    [D /Name 'Clock' /Caption 'Clock' /SourceID 3 /MsgArr [A
      [D /MSGType 4 /RadioChildArray [A [R @MsgChild [A 'Clock wrapped' 1 ] ] ] ]
    ] ]
    [D /Name 'Motor' /Caption 'Motor' /SourceID 4 /MsgArr [A
      [D /MSGType 6 /CheckChildArray [A
        [R @MsgChild [A 'Overcurrent at #0,1,DEC,0,0# mA' 1 ] ]
        [R @MsgChild [A 'Overtemperature at #1,1,DEC,0,0# degC' 2 ] ]
        [R @MsgChild [A 'Following error' 4 ] ]
      ] ]
    ] ]
  ]
"""

CONTROL_REST = UNITS(
    UNIT(1, "Position", ("m", 0, "0.000001"), ("mm", 0, "0.001"), ("in", 0, "0.0000393700787401575")),
    UNIT(2, "Speed", ("m/s", 0, "0.000001"), ("mm/s", 0, "0.001"), ("in/s", 0, "0.0000393700787401575")),
    UNIT(3, "Acceleration", ("m/s2", 0, "0.00001"), ("mm/s2", 0, "0.01"), ("in/s2", 0, "0.000393700787401575")),
    UNIT(4, "Current", ("A", 0, "0.001"), ("mA", 0, 1), ("A", 0, "0.001")),
    UNIT(5, "Temperature", ("K", "273.15", "0.1"), ("degC", 0, "0.1"), ("degF", 32, "0.18")),
    UNIT(6, "Time", ("s", 0, "0.00005"), ("ms", 0, "0.05"), ("s", 0, "0.00005")),
) + """  /Ports [A
    [D /Name 'X4' /Caption 'Motor connector' /ID 1 ]
    [D /Name 'X5' /Caption 'Encoder input' /ID 2 ]
    [D /Name 'X6' /Caption 'Digital I/O' /ID 3 ]
  ]
  /Motors [A
    [D /Name 'QLM1' /Caption 'Linear motor QLM 10' /ID 1 ]
    [D /Name 'QLM2' /Caption 'Linear motor QLM 20' /ID 2 ]
  ]
  /MotorUnitMapping [D
    /QLM1 [A
      [D /UnitName 'Position' /DeviceUnitContainer 'Units' /DeviceUnitName 'Position' ]
      [D /UnitName 'Speed' /DeviceUnitContainer 'Units' /DeviceUnitName 'Speed' ]
      [D /UnitName 'Current' /DeviceUnitContainer 'Units' /DeviceUnitName 'Current' ]
    ]
    /QLM2 [A
      [D /UnitName 'Position' /DeviceUnitContainer 'Units' /DeviceUnitName 'Position' ]
      [D /UnitName 'Speed' /DeviceUnitContainer 'Units' /DeviceUnitName 'Speed' ]
    ]
  ]
""" + MESSAGE_SOURCES

CURVES_REST = UNITS(
    UNIT(20, "CurveTime", ("s", 0, "0.001"), ("ms", 0, 1), ("s", 0, "0.001")),
    UNIT(21, "CurvePosition", ("m", 0, "0.000001"), ("mm", 0, "0.001"), ("in", 0, "0.0000393700787401575")),
) + """  /MotorUnitMapping [D
    /CURVE [A
      [D /UnitName 'Position' /DeviceUnitContainer 'Curves' /DeviceUnitName 'CurvePosition' ]
      [D /UnitName 'Time' /DeviceUnitContainer 'Curves' /DeviceUnitName 'CurveTime' ]
    ]
  ]
"""

RECORDER_REST = UNITS(
    UNIT(30, "SampleTime", ("s", 0, "0.00005"), ("ms", 0, "0.05"), ("s", 0, "0.00005")),
) + """  /Ports [A
    [D /Name 'REC' /Caption 'Recorder channels' /ID 10 ]
  ]
"""

MODULES = [
    # name, purpose, tree, flags, units the module defines, rest, UPID base, how many records
    # the tree should have, and the areas
    # (first address, end) of its RAM values, live signals and ROM fields
    ("QVDRIVE_CONTROL_V3S1", "the drive controller: motor, control loops, limits, I/O, "
     "communication, identification, live signals and service settings",
     control_tree, CONTROL_FLAGS, {1, 2, 3, 4, 5, 6}, CONTROL_REST, 1000, (150, 200),
     {"ram": (0x040000, 0x048000), "signal": (0x050000, 0x052000), "rom": (0x840000, 0x844000)}),
    ("QVMOTION_CURVES_V2S0", "motion curves",
     curves_tree, CURVES_FLAGS, {20, 21}, CURVES_REST, 2000, (30, 40),
     {"ram": (0x048000, 0x04C000), "signal": (0x052000, 0x053000), "rom": (0x844000, 0x846000)}),
    ("QVSCOPE_RECORDER_V1S4_DEMO", "the signal recorder",
     recorder_tree, RECORDER_FLAGS, {30}, RECORDER_REST, 3000, (10, 15),
     {"ram": (0x04C000, 0x050000), "signal": (0x053000, 0x054000), "rom": (0x846000, 0x848000)}),
    ("QVAXO_CONTROLLER_V1S0", "the Axo motion controller's set-up",
     axo_tree, AXO_FLAGS, {40, 41, 42, 43, 44, 45}, AXO_REST, 4000, (35, 50),
     {"ram": (0x054000, 0x056000), "signal": (0x056000, 0x057000), "rom": (0x848000, 0x84A000)}),
]

# ---------------------------------------------------------------------------------------------
# Layout and checks.


class Fail(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Fail(message)


class Allocator:
    """Addresses for one module: byte fields aligned to 2, and bits packed into shared words."""

    def __init__(self, areas):
        self.areas = areas
        self.next = {memory: start for memory, (start, end) in areas.items()}
        self.bit_word = {"ram": None, "rom": None}
        self.bit_used = {"ram": 16, "rom": 16}

    def field(self, memory, size):
        address = self.next[memory]
        self.next[memory] += size + (size & 1)
        return address

    def bits(self, memory, width):
        if self.bit_used[memory] + width > 16:
            self.bit_word[memory] = self.field(memory, 2)
            self.bit_used[memory] = 0
        bit = self.bit_used[memory]
        self.bit_used[memory] += width
        return self.bit_word[memory], bit


def walk(nodes, level=1):
    for node in nodes:
        yield node, level
        yield from walk(node.children, level + 1)


def lay_out(module, tree, upid_base, alloc, units):
    """Completes every record's fields; answers the records in pre-order."""
    records = []
    upid = upid_base
    help_index = upid_base
    for node, level in walk(tree):
        f = node.f
        cls = node.cls
        # The children of a group are edited through it: they share its permission.
        for child in node.children:
            if child.cls in CHILD_OF:
                child.f.setdefault("Permission", f.get("Permission", P_USER_RW))
        check(len(node.caption) <= 31, f"{node.name}: caption longer than 31 characters")
        for child in node.children:
            if child.cls in CHILD_OF:
                check(CHILD_OF[child.cls] == cls, f"{child.name}: a {child.cls} under a {cls}")
        if cls in CHILD_OF:
            check(not node.children, f"{node.name}: children under a {cls}")
        f["Level"] = level
        f["Caption"] = node.caption
        f["Name"] = node.name
        f.setdefault("Permission", P_DIR if cls in ("Directory", "ClassDir") or cls in CHILD_OF else P_USER_RW)
        f.setdefault("AppFlags", 0)
        f.setdefault("AddrUsage", 0)
        f.setdefault("UseVFlag", "")
        f["HelpIndex"] = help_index
        help_index += 1
        kind = KEY_SET[cls]
        if kind in ("dir", "child", "EnumChild"):
            f["AddrUsage"] = 0
            records.append(node)
            continue
        f["UPID"] = upid
        upid += 1
        au = f["AddrUsage"]
        ram_memory = f.pop("ram", "ram")
        has_ram, has_rom = au & (RAM_R | RAM_W), au & (ROM_R | ROM_W)
        check(has_ram or has_rom, f"{node.name}: AddrUsage names no memory")
        if kind in ("Bool16", "RadioDirBit"):
            width = 1
            if cls == "RadioDirBit":
                top = max(c.f["ChildValue"] for c in node.children)
                width = max(1, top.bit_length())
                check(f["DefValue"] >> width == 0, f"{node.name}: default wider than its field")
            f["RamAddress"], f["RamBitAddr"] = alloc.bits("ram", width) if has_ram else (0, 0)
            f["RomAddress"], f["RomBitAddr"] = alloc.bits("rom", width) if has_rom else (0, 0)
        else:
            if kind == "int":
                size = INT_SIZES[cls]
                lo, hi = INT_RANGES[cls]
                for key in ("MinValue", "MaxValue", "DefValue"):
                    check(lo <= f[key] <= hi, f"{node.name}: {key} {f[key]} outside the {cls} range")
                check(f["MinValue"] <= f["DefValue"] <= f["MaxValue"], f"{node.name}: default outside its limits")
                check(f["DisplayMode"] in ("SCALED", "DEC", "HEX", "BIN"), f"{node.name}: display mode")
                check(f["DisplayMode"] != "SCALED" or f["UUID"] in units,
                      f"{node.name}: SCALED without a unit of this module")
            elif kind == "String":
                size = f["MaxSize"]
                check(1 <= size <= 31, f"{node.name}: MaxSize {size}")
                limit = size - 1 if cls == "CapDir" else size
                check(len(f["DefValue"]) <= limit, f"{node.name}: default longer than {limit}")
            else:
                size = 2
                check(0 <= f["DefValue"] <= 0xFFFF, f"{node.name}: default")
            f["RamAddress"] = alloc.field(ram_memory, size) if has_ram else 0
            f["RomAddress"] = alloc.field("rom", size) if has_rom else 0
        records.append(node)
    for memory, (start, end) in alloc.areas.items():
        check(alloc.next[memory] <= end, f"{module}: {memory} fields run past {end:#x}")
    return records


def check_flags(module, records, flags, known_flags):
    defined = set(known_flags)
    for kind, name, equation in flags:
        check(kind in "BCI", f"{module}: flag type {kind}")
        if kind == "I":
            check(name in known_flags, f"{module}: imported flag {name} is not defined before")
        else:
            check(name not in defined, f"{module}: flag {name} defined twice")
            defined.add(name)
    for kind, name, equation in flags:
        for token in equation or []:
            check(len(token) == 1 and token in "!#&" or token in defined, f"{module}: {name} uses {token}")
    for node in records:
        for flag in [node.f.get("UseVFlag", "")] + node.f.get("SetVFlag", []):
            check(flag == "" or flag in defined, f"{node.name}: unknown visibility flag {flag}")
    return defined


# ---------------------------------------------------------------------------------------------
# Writing the text syntax.


def text(value):
    if isinstance(value, str):
        return "'" + value.replace("@", "@@").replace("'", "@'") + "'"
    if isinstance(value, list):
        return "[A " + "".join(text(v) + " " for v in value) + "]"
    if isinstance(value, int):
        return str(value)
    raise TypeError(value)


def value_text(node, key):
    """Addresses, and the values of hexadecimal parameters, are easier to read in hex."""
    value = node.f[key]
    if key in ("RamAddress", "RomAddress") and value:
        return f"${value:06X}"
    if key in ("DefValue", "MinValue", "MaxValue") and node.f.get("DisplayMode") == "HEX" and value >= 0:
        return f"${value:X}"
    return text(value)


def type_default(key):
    return {"Caption": "", "Name": "", "UseVFlag": "", "DisplayMode": "", "SetVFlag": []}.get(key, -1 if key == "UPID" else 0)


def write_module(module, purpose, records, flags, rest):
    declared = set()
    out = [f"% Module {module} of the demo drive, {purpose}.",
           "% Written by tools/partrees/make_partrees.py; change the trees there, not here.",
           "[D"]
    out.append("  /ApplicationFlags [D " + "".join(f"/{k} {APP_FLAGS[k]} " for k in sorted_keys(APP_FLAGS)) + "]")
    out.append(f"  /ModuleName '{module}'")
    out.append("  /ParameterArray [A")
    for node in records:
        keys = sorted_keys(KEYS[KEY_SET[node.cls]])
        values = " ".join(value_text(node, k) for k in keys)
        if node.cls in declared:
            type_text = "@" + node.cls
        else:
            declared.add(node.cls)
            type_text = f"[D:{node.cls} " + "".join(f"/{k} {text(type_default(k))} " for k in keys) + "]"
        out.append(f"    [R {type_text} [A {values} ] ]")
    out.append("  ]")
    out.append(rest.rstrip("\n"))
    out.append("  /VisibilityFlags [A")
    for kind, name, equation in flags:
        entry = f"[D /Equation {text(equation)} " if equation is not None else "[D "
        out.append(f"    {entry}/Name '{name}' /Type '{kind}' ]")
    out.append("  ]")
    out.append("]")
    return "\n".join(out) + "\n"


def build():
    files = {}
    names, upids, known_flags, classes = set(), set(), set(), set()
    for module, purpose, tree_fn, flags, units, rest, upid_base, (low, high), areas in MODULES:
        records = lay_out(module, tree_fn(), upid_base, Allocator(areas), units)
        check(low <= len(records) <= high, f"{module}: {len(records)} parameter records, not {low}-{high}")
        signals = sum(1 for n in records if n.f.get("AppFlags", 0) & OSCI)
        if module.startswith("QVMOTION_CURVES"):
            check(signals == 1, f"{module}: {signals} live signals, not one")
        for node in records:
            check(node.name not in names, f"parameter name {node.name} used twice")
            names.add(node.name)
            if "UPID" in node.f:
                check(node.f["UPID"] not in upids, f"UPID {node.f['UPID']} used twice")
                upids.add(node.f["UPID"])
        known_flags = check_flags(module, records, flags, known_flags)
        if module.startswith("QVDRIVE_CONTROL"):
            missing = set(REGISTRY) - {n.cls for n in records}
            check(not missing, f"{module}: no parameter of class {sorted(missing)}")
            check(any(n.f.get("AddrUsage", 0) & RUN for n in records), f"{module}: nothing changeable while running")
            check(signals >= 8, f"{module}: only {signals} live signals")
        classes |= {n.cls for n in records}
        files[module + ".IN2"] = (write_module(module, purpose, records, flags, rest), len(records))
    check(set(REGISTRY) <= classes, "not every parameter class is used")
    return files


def main(argv):
    checking = "--check" in argv
    args = [a for a in argv if a != "--check"]
    here = os.path.dirname(os.path.abspath(__file__))
    target = args[0] if args else os.path.join(here, "..", "..", "install", "ParTrees")
    try:
        files = build()
    except Fail as e:
        print(f"make_partrees: {e}", file=sys.stderr)
        return 1
    stale = []
    for name, (content, count) in files.items():
        path = os.path.join(target, name)
        if checking:
            try:
                with open(path, encoding="ascii") as f:
                    same = f.read() == content
            except OSError:
                same = False
            if not same:
                stale.append(name)
        else:
            with open(path, "w", encoding="ascii", newline="\n") as f:
                f.write(content)
            print(f"{name}: {count} parameter records")
    if stale:
        print("make_partrees: not as generated (run tools/partrees/make_partrees.py): " + ", ".join(stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
