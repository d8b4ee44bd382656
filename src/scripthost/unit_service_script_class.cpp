// The "UnitService" script class.
#include "scripthost/unit_service_script_class.h"

#include <exception>
#include <string>

#include "devices/unit_manager.h"
#include "devices/unit_service.h"
#include "platform/error.h"
#include "script/interp/context_interface.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

namespace {

// The device unit `uuid` of the connected service; null after raising the script error.
const TDeviceUnit* FindUnit(TUnitScriptObject& self, TContextInterface& context, const char* method, int64_t uuid) {
  // Checked first, so an unconnected object reports "not connected" rather than an error from Get.
  if (!self.Service.IsBound()) {
    RaiseScriptError(context, std::string(method) + ": not connected");
    return nullptr;
  }
  try {
    // Get throws once the device or its service is gone; the catch turns that into a script error.
    auto& service = static_cast<TUnitService&>(self.Service.Get(self.ClassName(), method));
    if (const TDeviceUnit* unit = service.FindDeviceUnit(uuid)) return unit;
    // Also reached when the service has no unit with this UUID; the caller then pushes nothing.
    RaiseScriptError(context, "unit with UUID " + std::to_string(uuid) + " not found");
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
  }
  return nullptr;
}

// The unit system and the unit of "GetOffset" and "GetScale" (operands: unit system ID, UUID).
const TDeviceUnit* SystemAndUnit(TUnitScriptObject& self, TContextInterface& context, const char* method,
                                 uint8_t& system) {
  // The UUID is on top of the stack and the unit system ID below it.
  const int64_t uuid = context.PopInt64();
  const std::string id = context.PopString();
  try {
    // An unknown ID throws, and the unit is not looked up at all.
    system = UnitSystemFromID(id);
  } catch (const std::exception& failure) {
    RaiseScriptError(context, failure.what());
    return nullptr;
  }
  return FindUnit(self, context, method, uuid);
}

}  // namespace

// Method names as arrays with static storage, so they can serve as NoEffect's template arguments.
constexpr char kSetOffset[] = "SetOffset";
constexpr char kSetScale[] = "SetScale";
constexpr char kSetBaseUnit[] = "SetBaseUnit";
constexpr char kSetCaption[] = "SetCaption";
constexpr char kAssignUnit[] = "AssignUnit";
constexpr char kValueToData[] = "ValueToData";
constexpr char kDataToValue[] = "DataToValue";

// The setters change nothing; when not connected they raise the same error as the getters.
template <const char* Method>
void TUnitScriptClass::NoEffect(TSelf& self, TContextInterface& context) {
  if (!self.Service.IsBound()) RaiseScriptError(context, std::string(Method) + ": not connected");
}

const TUnitScriptClass::TMethod TUnitScriptClass::kMethods[] = {
    {"Connect", &TUnitScriptClass::Connect},
    {"Disconnect", &TUnitScriptClass::Disconnect},
    {"GetOffset", &TUnitScriptClass::GetOffset},
    {"GetScale", &TUnitScriptClass::GetScale},
    {"GetBaseUnit", &TUnitScriptClass::GetBaseUnit},
    {"GetCaption", &TUnitScriptClass::GetCaption},
    {"SetOffset", &TUnitScriptClass::NoEffect<kSetOffset>},
    {"SetScale", &TUnitScriptClass::NoEffect<kSetScale>},
    {"SetBaseUnit", &TUnitScriptClass::NoEffect<kSetBaseUnit>},
    {"SetCaption", &TUnitScriptClass::NoEffect<kSetCaption>},
    {"AssignUnit", &TUnitScriptClass::NoEffect<kAssignUnit>},
    {"ValueToData", &TUnitScriptClass::NoEffect<kValueToData>},
    {"DataToValue", &TUnitScriptClass::NoEffect<kDataToValue>},
    {"GetSize", &TUnitScriptClass::GetSize},
};

TUnitScriptClass::TUnitScriptClass(TScriptHostSystem& system) : THostClass(kMethods), system_(system) {}

void TUnitScriptClass::Connect(TSelf& self, TContextInterface& context) {
  // The name is popped before disconnecting, so the operand is consumed even if the connect fails.
  const std::string deviceName = context.PopString();
  // Dropping the old connection first means a failed connect leaves the object unconnected.
  Disconnect(self, context);
  try {
    TServiceBinding candidate;
    // Binding into a local candidate keeps Service unbound until both the cast and the client
    // connect have succeeded.
    auto* service = dynamic_cast<TUnitService*>(&candidate.Bind(system_.DeviceManager(), deviceName, "UnitService"));
    if (!service) throw EInvalidCast();
    self.Client.Connect(service->Provider());
    self.Service = candidate;
  } catch (const std::exception& failure) {
    // Failures from the device manager, the cast or the client connect all become script errors.
    RaiseScriptError(context, failure.what());
  }
}

void TUnitScriptClass::Disconnect(TSelf& self, TContextInterface&) {
  // The client is detached before the service binding is released.
  self.Client.Disconnect();
  self.Service.Unbind();
}

void TUnitScriptClass::GetOffset(TSelf& self, TContextInterface& context) {
  // Filled in by SystemAndUnit; it is read only when a unit was found.
  uint8_t system = 0;
  if (const TDeviceUnit* unit = SystemAndUnit(self, context, "GetOffset", system))
    context.PushDouble(unit->UnitInfo(system).Offset);
}

void TUnitScriptClass::GetScale(TSelf& self, TContextInterface& context) {
  uint8_t system = 0;
  if (const TDeviceUnit* unit = SystemAndUnit(self, context, "GetScale", system))
    context.PushDouble(unit->UnitInfo(system).Scale);
}

void TUnitScriptClass::GetBaseUnit(TSelf& self, TContextInterface& context) {
  // Pops the UUID and raises the same errors as the other getters when not connected or the unit
  // is unknown.
  FindUnit(self, context, "GetBaseUnit", context.PopInt64());
}

void TUnitScriptClass::GetCaption(TSelf& self, TContextInterface& context) {
  // The unit's name is pushed only when the lookup succeeded; otherwise the error has already been
  // raised.
  if (const TDeviceUnit* unit = FindUnit(self, context, "GetCaption", context.PopInt64())) context.PushString(unit->UnitName);
}

void TUnitScriptClass::GetSize(TSelf& self, TContextInterface& context) {
  // Same lookup and errors as GetBaseUnit for the popped UUID.
  FindUnit(self, context, "GetSize", context.PopInt64());
}

}  // namespace tolvek
