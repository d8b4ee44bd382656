// The "DriveService" script class.
#include "scripthost/drive_script_class.h"

#include <cstdint>
#include <string>

#include "devices/drive_service.h"
#include "platform/error.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

namespace {

// The connected drive service, or null after raising "<method>: not connected".
const TDriveService* Connected(TDriveScriptObject& self, TContextInterface& context, const char* method) {
  // An unbound object gets "<method>: not connected". A bound service whose device was deleted
  // makes Get throw its "was deleted" error, naming the object's class and the method.
  if (!self.Service.IsBound()) {
    RaiseScriptError(context, std::string(method) + ": not connected");
    return nullptr;
  }
  // The static_cast depends on Connect, which binds only a service that passed the dynamic_cast to
  // TDriveService.
  return static_cast<const TDriveService*>(&self.Service.Get(self.ClassName(), method));
}

// A script's list index as the lists take it; one beyond their range stays beyond it.
int ListIndex(int64_t index) { return index < 0 || index > INT32_MAX ? -1 : static_cast<int>(index); }

// The index of the first element that `matches`, or -1.
template <class Element, class Matches>
int64_t IndexOf(int count, const Element& (TDriveService::*at)(int) const, const TDriveService& drive,
                Matches&& matches) {
  // The scan runs from index 0, so with duplicate names or IDs the lowest index wins; a count of 0
  // gives -1.
  for (int i = 0; i < count; ++i)
    if (matches((drive.*at)(i))) return i;
  return -1;
}

}  // namespace

const TDriveScriptClass::TMethod TDriveScriptClass::kMethods[] = {
    {"Connect", &TDriveScriptClass::Connect},
    {"Disconnect", &TDriveScriptClass::Disconnect},
    {"PortCount", &TDriveScriptClass::PortCount},
    {"IndexOfPortName", &TDriveScriptClass::IndexOfPortName},
    {"IndexOfPortID", &TDriveScriptClass::IndexOfPortID},
    {"PortName", &TDriveScriptClass::PortName},
    {"PortID", &TDriveScriptClass::PortID},
    {"MotorCount", &TDriveScriptClass::MotorCount},
    {"IndexOfMotorName", &TDriveScriptClass::IndexOfMotorName},
    {"IndexOfMotorID", &TDriveScriptClass::IndexOfMotorID},
    {"MotorName", &TDriveScriptClass::MotorName},
    {"MotorID", &TDriveScriptClass::MotorID},
    {"UnitContainer", &TDriveScriptClass::UnitContainer},
    {"DeviceUnit", &TDriveScriptClass::DeviceUnit},
};

TDriveScriptClass::TDriveScriptClass(TScriptHostSystem& system) : THostClass(kMethods), system_(system) {}

void TDriveScriptClass::Connect(TSelf& self, TContextInterface& context) {
  const std::string deviceName = context.PopString();
  try {
    // The binding is built in a local candidate and copied into self only after the type check. A
    // failed Connect therefore keeps the previous connection, whether the device is unknown, has
    // no DriveService, or has one of another type.
    TServiceBinding candidate;
    if (!dynamic_cast<TDriveService*>(&candidate.Bind(system_.DeviceManager(), deviceName, "DriveService")))
      throw EInvalidCast();
    self.Service = candidate;
  } catch (const std::exception& e) {
    RaiseScriptError(context, e.what());
  }
}

// Takes no operands; every other method needs a new Connect after this.
void TDriveScriptClass::Disconnect(TSelf& self, TContextInterface&) { self.Service.Unbind(); }

void TDriveScriptClass::PortCount(TSelf& self, TContextInterface& context) {
  if (const TDriveService* drive = Connected(self, context, "PortCount")) context.PushInt64(drive->PortCount());
}

void TDriveScriptClass::IndexOfPortName(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "IndexOfPortName");
  if (!drive) return;
  // The name is popped only after the connection check, so on "not connected" the operand stays on
  // the stack.
  const std::string name = context.PopString();
  context.PushInt64(IndexOf(drive->PortCount(), &TDriveService::PortAt, *drive,
                            [&](const TPort& port) { return port.Name == name; }));
}

void TDriveScriptClass::IndexOfPortID(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "IndexOfPortID");
  if (!drive) return;
  // The port's ID is compared with the full 64-bit operand, not a narrowed one.
  const int64_t id = context.PopInt64();
  context.PushInt64(
      IndexOf(drive->PortCount(), &TDriveService::PortAt, *drive, [&](const TPort& port) { return port.ID == id; }));
}

void TDriveScriptClass::PortName(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "PortName");
  if (!drive) return;
  // The index is read in place and dropped only after PortAt has returned, so a failing lookup
  // leaves it on the stack; the name is copied out before the drop.
  const std::string name = drive->PortAt(ListIndex(context.Int64At(0))).Name;
  context.Drop(1);
  context.PushString(name);
}

void TDriveScriptClass::PortID(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "PortID");
  if (!drive) return;
  // This uses the same in-place read as PortName: the ID is taken before the index is dropped.
  const int64_t id = drive->PortAt(ListIndex(context.Int64At(0))).ID;
  context.Drop(1);
  context.PushInt64(id);
}

void TDriveScriptClass::MotorCount(TSelf& self, TContextInterface& context) {
  if (const TDriveService* drive = Connected(self, context, "MotorCount")) context.PushInt64(drive->MotorCount());
}

void TDriveScriptClass::IndexOfMotorName(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "IndexOfMotorName");
  if (!drive) return;
  // This mirrors IndexOfPortName over the motor list, popping the name only after the connection
  // check.
  const std::string name = context.PopString();
  context.PushInt64(IndexOf(drive->MotorCount(), &TDriveService::MotorAt, *drive,
                            [&](const TMotor& motor) { return motor.Name == name; }));
}

void TDriveScriptClass::IndexOfMotorID(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "IndexOfMotorID");
  if (!drive) return;
  // As for ports, the motor's ID is compared with the full 64-bit operand.
  const int64_t id = context.PopInt64();
  context.PushInt64(IndexOf(drive->MotorCount(), &TDriveService::MotorAt, *drive,
                            [&](const TMotor& motor) { return motor.ID == id; }));
}

void TDriveScriptClass::MotorName(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "MotorName");
  if (!drive) return;
  // The motor index is read in place and dropped only after MotorAt has returned, as in PortName.
  const std::string name = drive->MotorAt(ListIndex(context.Int64At(0))).Name;
  context.Drop(1);
  context.PushString(name);
}

void TDriveScriptClass::MotorID(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "MotorID");
  if (!drive) return;
  // The ID is copied out before the index is dropped, as in PortID.
  const int64_t id = drive->MotorAt(ListIndex(context.Int64At(0))).ID;
  context.Drop(1);
  context.PushInt64(id);
}

void TDriveScriptClass::UnitContainer(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "UnitContainer");
  if (!drive) return;
  // StringAt(1) is the deeper operand, pushed first, and StringAt(0) the top; both are dropped
  // only after the lookup has returned, so a failure leaves them on the stack.
  const std::string container = drive->FindDeviceUnitContainer(context.StringAt(1), context.StringAt(0));
  context.Drop(2);
  context.PushString(container);
}

void TDriveScriptClass::DeviceUnit(TSelf& self, TContextInterface& context) {
  const TDriveService* drive = Connected(self, context, "DeviceUnit");
  if (!drive) return;
  // The operand order and the drop after the lookup are the same as in UnitContainer.
  const std::string unit = drive->FindDeviceUnitName(context.StringAt(1), context.StringAt(0));
  context.Drop(2);
  context.PushString(unit);
}

}  // namespace tolvek
