// "DriveService": scripts list the ports and motors of a device's drive and look up which
// device unit stands for a motor's unit.
#pragma once

#include "scripthost/host_class.h"
#include "scripthost/service_binding.h"

namespace tolvek {

class TDriveService;
class TScriptHostSystem;

// The drive service a "DriveService" object is connected to (none at creation).
class TDriveScriptObject {
public:
  const char* ClassName() const { return "TDriveScriptObject"; }

  TServiceBinding Service;
};

// Creation takes no operand. "Connect" (device name) binds, "Disconnect" lets go; every other
// method raises "<method>: not connected" as a script error before "Connect".
class TDriveScriptClass : public THostClass<TDriveScriptClass, TDriveScriptObject> {
public:
  explicit TDriveScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TDriveScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TDriveScriptObject;
  void Connect(TSelf& self, TContextInterface& context);
  void Disconnect(TSelf& self, TContextInterface& context);
  void PortCount(TSelf& self, TContextInterface& context);
  void IndexOfPortName(TSelf& self, TContextInterface& context);
  void IndexOfPortID(TSelf& self, TContextInterface& context);
  void PortName(TSelf& self, TContextInterface& context);
  void PortID(TSelf& self, TContextInterface& context);
  void MotorCount(TSelf& self, TContextInterface& context);
  void IndexOfMotorName(TSelf& self, TContextInterface& context);
  void IndexOfMotorID(TSelf& self, TContextInterface& context);
  void MotorName(TSelf& self, TContextInterface& context);
  void MotorID(TSelf& self, TContextInterface& context);
  void UnitContainer(TSelf& self, TContextInterface& context);
  void DeviceUnit(TSelf& self, TContextInterface& context);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
