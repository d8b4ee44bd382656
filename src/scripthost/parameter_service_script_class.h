// "ParameterService": scripts read and write a device's parameters through its parameter
// service, as one of the service's clients.
//
// Everything runs on the main scheduler. "Connect" only binds and connects the client; it never
// waits, because the service's own start script connects while the service is still starting
// and its start client holds the turn. The prepare methods ask for a turn and let the script
// wait until the turn handler has it; the execute methods let the script wait until the job
// ends, by notification or, for a job that sends nothing or is abandoned, by the service
// continuing the client (the turn handler then acts as the job-done handler).
//
// "CompareWithFile" compares a parameter configuration file with the drive through a compare
// job of its own (another client of the service, so the object must not hold a turn), writes
// the differing rows as CSV and answers their number.
//
// Failures, all as script errors a script can catch: "<method> isn't allowed in this state",
// "select parameter before using <method>", "<method>: not connected", the device manager's
// texts of "Connect", and the service's and parameters' own texts ("Parameter not valid",
// "Value is too big. The maximum is ..."), and those of "CompareWithFile": "CompareWithFile: file
// '%s' not found", "CompareWithFile: '%s' is not a parameter configuration (%s)",
// "CompareWithFile: device '%s' is not logged in", "CompareWithFile: no parameter of '%s' is
// known to device '%s'", "Could not write %s".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "comm/service_client.h"
#include "parameters/parameter_compare.h"
#include "scripthost/host_class.h"
#include "scripthost/script_waiter.h"
#include "scripthost/service_binding.h"

namespace tolvek {

class TParameter;
class TParameterService;
class TScriptHostSystem;

class TParameterServiceScriptObject {
public:
  enum TState : uint8_t {
    psDisconnected = 0,
    psConnected = 1,
    psRequesting = 2,
    psGranted = 3,
    psUpdatePrepared = 4,
    psUpdateExecuting = 5,
    psModifyPrepared = 6,
    psModifyExecuting = 7,
  };

  TParameterServiceScriptObject();
  const char* ClassName() const { return "TParameterServiceScriptObject"; }

  TServiceBinding Service;
  // Declared after the binding: it leaves the provider before the binding lets go.
  TServiceClient Client;
  TParameter* Selected = nullptr;
  TScriptWaiter Waiter;
  TState State = psDisconnected;
  // The comparison of "CompareWithFile" while it runs, and its outcome for the method's second
  // run: the number of differing rows, or the failure's text.
  std::unique_ptr<TParameterCompareJob> Compare;
  bool Comparing = false;
  int64_t Differences = 0;
  std::string CompareFailure;

private:
  void TurnHandler();
  void JobDone();
};

class TParameterServiceScriptClass : public THostClass<TParameterServiceScriptClass, TParameterServiceScriptObject> {
public:
  explicit TParameterServiceScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TParameterServiceScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TParameterServiceScriptObject;
  void Connect(TSelf& self, TContextInterface& context);
  void Disconnect(TSelf& self, TContextInterface& context);
  void PrepareUpdate(TSelf& self, TContextInterface& context);
  void ExecuteUpdate(TSelf& self, TContextInterface& context);
  void DiscardUpdate(TSelf& self, TContextInterface& context);
  void PrepareModify(TSelf& self, TContextInterface& context);
  void ExecuteModify(TSelf& self, TContextInterface& context);
  void DiscardModify(TSelf& self, TContextInterface& context);
  void SelectParameter(TSelf& self, TContextInterface& context);
  void GetParameterValue(TSelf& self, TContextInterface& context);
  void SetParameterValue(TSelf& self, TContextInterface& context);
  void UpdateParameter(TSelf& self, TContextInterface& context);
  void GetIntValue(TSelf& self, TContextInterface& context);
  void GetROMValue(TSelf& self, TContextInterface& context);
  void CompareWithFile(TSelf& self, TContextInterface& context);

  void Prepare(TSelf& self, TContextInterface& context, const char* method,
               void (TParameterService::*prepare)(TServiceClient&), TSelf::TState prepared);
  void Execute(TSelf& self, TContextInterface& context, const char* method, TSelf::TState prepared,
               void (TParameterService::*execute)(TServiceClient&), TSelf::TState executing);
  void Discard(TSelf& self, TContextInterface& context, const char* method, TSelf::TState prepared,
               void (TParameterService::*discard)(TServiceClient&));

  TScriptHostSystem& system_;
};

}  // namespace tolvek
