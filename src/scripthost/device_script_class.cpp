// The "Device" script class.
#include "scripthost/device_script_class.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "comm/talk_server.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/device_service.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/interp/context_interface.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

namespace {

// Raised when an operation needs a device and none is bound, and by CreateDevice when the bound
// device is still alive.
constexpr const char* kNotAssigned = "Device not assigend";
constexpr const char* kAlreadyAssigned = "Device already assigend";

// Stage of "DestroyDevice" once the services have stopped.
constexpr int32_t kStageStopped = 1;

// A continuation for the device's walks that outlives neither the object's waiter nor calls
// into a destroyed one.
TDevice::TCompletion ContinueWaiter(const std::shared_ptr<TScriptWaiter>& waiter) {
  // The device argument is ignored; the completion only resumes the script that waits on the
  // waiter.
  return [weak = std::weak_ptr<TScriptWaiter>(waiter)](TDevice&) {
    if (std::shared_ptr<TScriptWaiter> alive = weak.lock()) alive->Continue();
  };
}

// A script's list index as the lists take it; one beyond their range stays beyond it.
int ListIndex(int64_t index) {
  // For example, 4294967296 would truncate to 0, a valid first index, but maps to -1 here, as any
  // negative index does.
  return index < 0 || index > INT32_MAX ? -1 : static_cast<int>(index);
}

// The assigned device, or null after raising "Device not assigend" as a script error.
TDevice* AssignedDevice(TDeviceScriptObject& self, TContextInterface& context, const char* operation) {
  // Only an unbound object gets this error. A bound device that was deleted makes Get throw its
  // "was deleted" error instead, with "TDeviceScriptObject" as the owner.
  if (!self.Device.IsBound()) {
    RaiseScriptError(context, kNotAssigned);
    return nullptr;
  }
  return &self.Device.Get(self.ClassName(), operation);
}

}  // namespace

const TDeviceScriptClass::TMethod TDeviceScriptClass::kMethods[] = {
    {"CreateDevice", &TDeviceScriptClass::CreateDevice},
    {"DestroyDevice", &TDeviceScriptClass::DestroyDevice},
    {"AssignDevice", &TDeviceScriptClass::AssignDevice},
    {"GetDeviceVar", &TDeviceScriptClass::GetDeviceVar},
    {"GetServiceVar", &TDeviceScriptClass::GetServiceVar},
    {"GetDeviceCount", &TDeviceScriptClass::GetDeviceCount},
    {"GetDeviceNames", &TDeviceScriptClass::GetDeviceNames},
    {"GetPortCount", &TDeviceScriptClass::GetPortCount},
    {"GetPortNames", &TDeviceScriptClass::GetPortNames},
    {"GetServiceCount", &TDeviceScriptClass::GetServiceCount},
    {"GetServiceNames", &TDeviceScriptClass::GetServiceNames},
};

TDeviceScriptClass::TDeviceScriptClass(TScriptHostSystem& system) : THostClass(kMethods), system_(system) {}

void TDeviceScriptClass::CreateDevice(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() != 0) return;
  // The check uses Alive rather than IsBound, so an object whose device was deleted may create a
  // new one.
  if (self.Device.Alive()) {
    RaiseScriptError(context, kAlreadyAssigned);
    return;
  }
  // Every operand is taken before anything is made, so that a failure leaves none of them
  // behind on the stack of a script that catches it.
  const std::string profileName = context.PopString();
  const std::string deviceName = context.PopString();
  // Below the names lie count pairs, each pushed name then value, so the value is popped first; a
  // count of zero or less pops no pairs.
  const int64_t count = context.PopInt64();
  std::vector<std::pair<std::string, std::string>> variables;
  for (int64_t i = 0; i < count; ++i) {
    std::string value = context.PopString();
    std::string name = context.PopString();
    variables.emplace_back(std::move(name), std::move(value));
  }
  try {
    TDeviceManager& devices = system_.DeviceManager();
    // From here on, a failure becomes a script error while the device stays created and bound to
    // this object.
    TDevice& device = devices.CreateDevice(deviceName, profileName);
    self.Device.Bind(devices, device);
    // Popped last written first: of two pairs with one name the first written is set last.
    for (const auto& [name, value] : variables) device.SetDeviceVar(name, value);
    // A BaudRate device variable, when set, is applied to the Talk server's port named by the
    // PortName variable before the services are created.
    const std::string baudRate = device.GetDeviceVar("BaudRate");
    if (!baudRate.empty())
      system_.TalkServer().SetPortBaudRate(device.GetDeviceVar("PortName"), static_cast<uint32_t>(ParseInt(baudRate)));
    device.CreateServices();
    // Startup completes later; its completion continues the waiter, which resumes the script
    // suspended below.
    device.StartupServices(ContinueWaiter(self.Waiter));
  } catch (const std::exception& e) {
    RaiseScriptError(context, e.what());
    return;
  }
  context.SetReexec(0);
  self.Waiter->Wait(context);
}

void TDeviceScriptClass::DestroyDevice(TSelf& self, TContextInterface& context) {
  // This is the second pass, which runs once ShutDownServices has completed.
  if (context.GetReexec() == kStageStopped) {
    context.SetReexec(0);
    // The device may have been deleted by someone else while it stopped.
    if (self.Device.Alive()) system_.DeviceManager().DeleteDevice(&self.Device.Get(self.ClassName(), "DestroyDevice"));
    // The object is unbound whether or not it deleted the device, so it is free for CreateDevice
    // or AssignDevice again.
    self.Device.Unbind();
    return;
  }
  // The check is IsBound, not Alive, so a device already deleted reaches Get below and throws its
  // "was deleted" error.
  if (!self.Device.IsBound()) {
    RaiseScriptError(context, kNotAssigned);
    return;
  }
  // Deletion waits for the second pass, so the device is deleted only after its services have
  // stopped.
  self.Device.Get(self.ClassName(), "DestroyDevice").ShutDownServices(ContinueWaiter(self.Waiter));
  context.SetReexec(kStageStopped);
  self.Waiter->Wait(context);
}

// Any previous binding is replaced without a check. Because Bind comes after GetDevice, a name
// GetDevice rejects leaves the old binding in place.
void TDeviceScriptClass::AssignDevice(TSelf& self, TContextInterface& context) {
  TDeviceManager& devices = system_.DeviceManager();
  TDevice& device = devices.GetDevice(context.PopString());
  self.Device.Bind(devices, device);
}

void TDeviceScriptClass::GetDeviceVar(TSelf& self, TContextInterface& context) {
  TDevice* device = AssignedDevice(self, context, "GetDeviceVar");
  // The device check runs before the variable name is popped, so on "Device not assigend" the
  // operand stays on the stack.
  if (device) context.PushString(device->GetDeviceVar(context.PopString()));
}

void TDeviceScriptClass::GetServiceVar(TSelf& self, TContextInterface& context) {
  TDevice* device = AssignedDevice(self, context, "GetServiceVar");
  if (!device) return;
  // The info name is on top, above the service name.
  const std::string infoName = context.PopString();
  const std::string serviceName = context.PopString();
  context.PushString(device->GetService(serviceName).GetServiceInfo(infoName));
}

void TDeviceScriptClass::GetDeviceCount(TSelf&, TContextInterface& context) {
  context.PushInt64(system_.DeviceManager().DeviceCount());
}

void TDeviceScriptClass::GetDeviceNames(TSelf&, TContextInterface& context) {
  const int64_t deviceIndex = context.PopInt64();
  // The index is only narrowed by ListIndex here; rejecting one out of range is left to
  // GetDeviceAtIndex.
  context.PushString(system_.DeviceManager().GetDeviceAtIndex(ListIndex(deviceIndex)).Name());
}

void TDeviceScriptClass::GetPortCount(TSelf&, TContextInterface& context) {
  context.PushInt64(system_.TalkServer().PortCount());
}

void TDeviceScriptClass::GetPortNames(TSelf& self, TContextInterface& context) {
  const int64_t portIndex = context.PopInt64();
  TTalkServer& server = system_.TalkServer();
  // Unlike the device and service lists, the port list checks its bounds here, before the index is
  // narrowed to int.
  if (portIndex < 0 || portIndex >= server.PortCount())
    throw EError(StrFormat("%s.GetPortNames: index (%d) out of bounds", self.ClassName(), portIndex));
  context.PushString(server.PortName(static_cast<int>(portIndex)));
}

void TDeviceScriptClass::GetServiceCount(TSelf& self, TContextInterface& context) {
  TDevice* device = AssignedDevice(self, context, "GetServiceCount");
  if (device) context.PushInt64(device->ServiceCount());
}

void TDeviceScriptClass::GetServiceNames(TSelf& self, TContextInterface& context) {
  TDevice* device = AssignedDevice(self, context, "GetServiceNames");
  if (!device) return;
  // As in GetDeviceVar, the index is popped only after the device check has passed.
  const int64_t serviceIndex = context.PopInt64();
  context.PushString(device->ServiceAt(ListIndex(serviceIndex)).Name());
}

}  // namespace tolvek
