// "Device": scripts create, start, inspect, stop and delete devices, and list the devices and
// the Talk server's ports.
#pragma once

#include <memory>
#include <string>

#include "script/script_class.h"
#include "scripthost/device_binding.h"
#include "scripthost/script_waiter.h"

namespace tolvek {

class TScriptHostSystem;

// The device a "Device" object works on. It does not own it: the device lives on after the
// object unless "DestroyDevice" deletes it.
class TDeviceScriptObject {
public:
  const char* ClassName() const { return "TDeviceScriptObject"; }

  TDeviceBinding Device;
  // Shared with the device's start or stop completion, which may come after the object has
  // gone (its script ended meanwhile).
  std::shared_ptr<TScriptWaiter> Waiter = std::make_shared<TScriptWaiter>();
};

// Creation takes no operand. Methods in index order: "CreateDevice", "DestroyDevice",
// "AssignDevice", "GetDeviceVar", "GetServiceVar", "GetDeviceCount", "GetDeviceNames",
// "GetPortCount", "GetPortNames", "GetServiceCount", "GetServiceNames".
class TDeviceScriptClass : public TScriptClass {
public:
  explicit TDeviceScriptClass(TScriptHostSystem& system) : system_(system) {}

  void* CreateScriptObject(TContextInterface& context) override;
  void DestroyScriptObject(void* handle) override;
  void CallMethod(void* handle, int32_t index, TContextInterface& context) override;
  std::string GetMethodName(int32_t index) override;

private:
  void CreateDevice(TDeviceScriptObject& self, TContextInterface& context);
  void DestroyDevice(TDeviceScriptObject& self, TContextInterface& context);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
