// "UnitService": scripts read the conversion of a device unit of a device's unit service.
//
// Runs on the main scheduler and never waits. The setters and conversions keep their method
// indexes but have no effect; "GetBaseUnit" and "GetSize" only look the unit up.
//
// Failures, as script errors: "<method>: not connected" before "Connect", "unit with UUID %d
// not found", "StrToUnitSystem: unit system with ID '<id>' not found", and the device manager's
// texts of "Connect".
#pragma once

#include "comm/service_client.h"
#include "scripthost/host_class.h"
#include "scripthost/service_binding.h"

namespace tolvek {

class TScriptHostSystem;

class TUnitScriptObject {
public:
  const char* ClassName() const { return "TUnitScriptObject"; }

  TServiceBinding Service;
  // Declared after the binding: it leaves the provider before the binding lets go.
  TServiceClient Client;
};

class TUnitScriptClass : public THostClass<TUnitScriptClass, TUnitScriptObject> {
public:
  explicit TUnitScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TUnitScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TUnitScriptObject;
  void Connect(TSelf& self, TContextInterface& context);
  void Disconnect(TSelf& self, TContextInterface& context);
  void GetOffset(TSelf& self, TContextInterface& context);
  void GetScale(TSelf& self, TContextInterface& context);
  void GetBaseUnit(TSelf& self, TContextInterface& context);
  void GetCaption(TSelf& self, TContextInterface& context);
  void GetSize(TSelf& self, TContextInterface& context);
  // Keeps its method index; before "Connect" it fails like every other method.
  template <const char* Method>
  void NoEffect(TSelf& self, TContextInterface& context);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
