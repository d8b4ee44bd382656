// "Device": scripts create, start, inspect, stop and delete devices, and list the devices and
// the Talk server's ports.
#pragma once

#include <memory>
#include <string>

#include "scripthost/device_binding.h"
#include "scripthost/host_class.h"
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

// Creation takes no operand. The methods that work on the assigned device raise "Device not
// assigend" as a script error before one is assigned.
class TDeviceScriptClass : public THostClass<TDeviceScriptClass, TDeviceScriptObject> {
public:
  explicit TDeviceScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TDeviceScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TDeviceScriptObject;
  void CreateDevice(TSelf& self, TContextInterface& context);
  void DestroyDevice(TSelf& self, TContextInterface& context);
  void AssignDevice(TSelf& self, TContextInterface& context);
  void GetDeviceVar(TSelf& self, TContextInterface& context);
  void GetServiceVar(TSelf& self, TContextInterface& context);
  void GetDeviceCount(TSelf& self, TContextInterface& context);
  void GetDeviceNames(TSelf& self, TContextInterface& context);
  void GetPortCount(TSelf& self, TContextInterface& context);
  void GetPortNames(TSelf& self, TContextInterface& context);
  void GetServiceCount(TSelf& self, TContextInterface& context);
  void GetServiceNames(TSelf& self, TContextInterface& context);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
