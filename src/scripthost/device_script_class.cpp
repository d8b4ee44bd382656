// The "Device" script class.
#include "scripthost/device_script_class.h"

#include <array>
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

enum TMethod : int32_t {
  mCreateDevice, mDestroyDevice, mAssignDevice, mGetDeviceVar, mGetServiceVar, mGetDeviceCount,
  mGetDeviceNames, mGetPortCount, mGetPortNames, mGetServiceCount, mGetServiceNames,
};

constexpr std::array<const char*, 11> kMethodNames = {
    "CreateDevice",   "DestroyDevice", "AssignDevice", "GetDeviceVar",    "GetServiceVar",  "GetDeviceCount",
    "GetDeviceNames", "GetPortCount",  "GetPortNames", "GetServiceCount", "GetServiceNames",
};

constexpr const char* kNotAssigned = "Device not assigend";
constexpr const char* kAlreadyAssigned = "Device already assigend";

// Stage of "DestroyDevice" once the services have stopped.
constexpr int32_t kStageStopped = 1;

// A continuation for the device's walks that outlives neither the object's waiter nor calls
// into a destroyed one.
TDevice::TCompletion ContinueWaiter(const std::shared_ptr<TScriptWaiter>& waiter) {
  return [weak = std::weak_ptr<TScriptWaiter>(waiter)](TDevice&) {
    if (std::shared_ptr<TScriptWaiter> alive = weak.lock()) alive->Continue();
  };
}

// A script's list index as the lists take it; one beyond their range stays beyond it.
int ListIndex(int64_t index) {
  return index < 0 || index > INT32_MAX ? -1 : static_cast<int>(index);
}

}  // namespace

void* TDeviceScriptClass::CreateScriptObject(TContextInterface&) { return new TDeviceScriptObject(); }

void TDeviceScriptClass::DestroyScriptObject(void* handle) { delete static_cast<TDeviceScriptObject*>(handle); }

std::string TDeviceScriptClass::GetMethodName(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(kMethodNames.size())) return {};
  return kMethodNames[static_cast<size_t>(index)];
}

void TDeviceScriptClass::CreateDevice(TDeviceScriptObject& self, TContextInterface& context) {
  if (context.GetReexec() != 0) return;
  if (self.Device.Alive()) {
    RaiseScriptError(context, kAlreadyAssigned);
    return;
  }
  // Every operand is taken before anything is made, so that a failure leaves none of them
  // behind on the stack of a script that catches it.
  const std::string profileName = context.PopString();
  const std::string deviceName = context.PopString();
  const int64_t count = context.PopInt64();
  std::vector<std::pair<std::string, std::string>> variables;
  for (int64_t i = 0; i < count; ++i) {
    std::string value = context.PopString();
    std::string name = context.PopString();
    variables.emplace_back(std::move(name), std::move(value));
  }
  try {
    TDeviceManager& devices = system_.DeviceManager();
    TDevice& device = devices.CreateDevice(deviceName, profileName);
    self.Device.Bind(devices, device);
    // Popped last written first: of two pairs with one name the first written is set last.
    for (const auto& [name, value] : variables) device.SetDeviceVar(name, value);
    const std::string baudRate = device.GetDeviceVar("BaudRate");
    if (!baudRate.empty())
      system_.TalkServer().SetPortBaudRate(device.GetDeviceVar("PortName"), static_cast<uint32_t>(ParseInt(baudRate)));
    device.CreateServices();
    device.StartupServices(ContinueWaiter(self.Waiter));
  } catch (const std::exception& e) {
    RaiseScriptError(context, e.what());
    return;
  }
  context.SetReexec(0);
  self.Waiter->Wait(context);
}

void TDeviceScriptClass::DestroyDevice(TDeviceScriptObject& self, TContextInterface& context) {
  if (context.GetReexec() == kStageStopped) {
    context.SetReexec(0);
    // The device may have been deleted by someone else while it stopped.
    if (self.Device.Alive()) system_.DeviceManager().DeleteDevice(&self.Device.Get(self.ClassName(), "DestroyDevice"));
    self.Device.Unbind();
    return;
  }
  if (!self.Device.IsBound()) {
    RaiseScriptError(context, kNotAssigned);
    return;
  }
  self.Device.Get(self.ClassName(), "DestroyDevice").ShutDownServices(ContinueWaiter(self.Waiter));
  context.SetReexec(kStageStopped);
  self.Waiter->Wait(context);
}

void TDeviceScriptClass::CallMethod(void* handle, int32_t index, TContextInterface& context) {
  auto& self = *static_cast<TDeviceScriptObject*>(handle);
  // The methods that work on the assigned device.
  if (index == mGetDeviceVar || index == mGetServiceVar || index == mGetServiceCount || index == mGetServiceNames) {
    if (!self.Device.IsBound()) {
      RaiseScriptError(context, kNotAssigned);
      return;
    }
    TDevice& device = self.Device.Get(self.ClassName(), kMethodNames[static_cast<size_t>(index)]);
    switch (index) {
      case mGetDeviceVar: context.PushString(device.GetDeviceVar(context.PopString())); return;
      case mGetServiceVar: {
        const std::string infoName = context.PopString();
        const std::string serviceName = context.PopString();
        context.PushString(device.GetService(serviceName).GetServiceInfo(infoName));
        return;
      }
      case mGetServiceCount: context.PushInt64(device.ServiceCount()); return;
      default: {
        const int64_t serviceIndex = context.PopInt64();
        context.PushString(device.ServiceAt(ListIndex(serviceIndex)).Name());
        return;
      }
    }
  }
  switch (index) {
    case mCreateDevice: CreateDevice(self, context); return;
    case mDestroyDevice: DestroyDevice(self, context); return;
    case mAssignDevice: {
      TDeviceManager& devices = system_.DeviceManager();
      TDevice& device = devices.GetDevice(context.PopString());
      self.Device.Bind(devices, device);
      return;
    }
    case mGetDeviceCount: context.PushInt64(system_.DeviceManager().DeviceCount()); return;
    case mGetDeviceNames: {
      const int64_t deviceIndex = context.PopInt64();
      context.PushString(system_.DeviceManager().GetDeviceAtIndex(ListIndex(deviceIndex)).Name());
      return;
    }
    case mGetPortCount: context.PushInt64(system_.TalkServer().PortCount()); return;
    case mGetPortNames: {
      const int64_t portIndex = context.PopInt64();
      TTalkServer& server = system_.TalkServer();
      if (portIndex < 0 || portIndex >= server.PortCount())
        throw EError(StrFormat("%s.GetPortNames: index (%d) out of bounds", self.ClassName(), portIndex));
      context.PushString(server.PortName(static_cast<int>(portIndex)));
      return;
    }
    default: throw EError(StrFormat("TDeviceScriptClass.CallMethod: no method %d", index));
  }
}

}  // namespace tolvek
