// "VariableAccess": scripts list, read, write, create and delete a device's variables through
// its variable service, the way the variable lists do, without a window.
//
// Values are value texts as the variable list shows them (the variable's display mode, scaled
// values in the program's unit system). Everything that changes the service or goes to the
// drive runs in a turn of the service's provider taken from the process's client pool; reads
// and writes let the script wait until the service's transfer has brought the answers, at
// most the object's time-out (10 s unless "SetTimeout" says otherwise). Lists are read
// directly.
//
// Failures, all as script errors a script can catch, prefixed "VariableAccess.<method>: ":
// "not connected", "no variable section named '<s>'", "section '<s>' has no variable named
// '<v>'", "'<s>/<v>' may not be written", "'<s>/<v>' is no user variable", "unknown variable
// type '<t>'", "the drive did not answer the read of '<s>/<v>'", "the drive refused the write
// of '<s>/<v>'", "no answer from the drive within <n> ms", "the variable service was busy for
// <n> ms" (a window held its turn all along); the device manager's texts of
// "Connect", and the variables' own texts (a value text the variable cannot take).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scripthost/host_class.h"
#include "scripthost/service_binding.h"
#include "scripthost/service_turn.h"

namespace tolvek {

class TScriptHostSystem;
class TVarItem;
class TVariableService;

class TVariableAccessScriptObject {
public:
  TVariableAccessScriptObject() = default;
  // Stops following the service's transfers.
  ~TVariableAccessScriptObject();
  const char* ClassName() const { return "TVariableAccessScriptObject"; }

  // Follows the service's transfers until every variable of Pending has its answer.
  void Watch(TVariableService& service);
  void StopWatching();

  TServiceBinding Service;
  int32_t Timeout = 10000;
  // The variables a read or write waits for (section, name), and what the turn made.
  std::vector<std::pair<std::string, std::string>> Pending;
  std::string Made;
  // The service's layout count when the turn asked the drive: when the transfer ends with a
  // variable unanswered and the count has moved, the sections were rebuilt meanwhile (a
  // parameter write does that) and the request is asked for once more; a write's value text.
  uint64_t RequestedLayout = 0;
  bool Retried = false;
  std::string WriteValue;
  // Declared after what its work uses: a turn still asked for is withdrawn first.
  TServiceTurn Turn;

private:
  TVariableService* watched_ = nullptr;
  int watcher_ = 0;
};

class TVariableAccessScriptClass : public THostClass<TVariableAccessScriptClass, TVariableAccessScriptObject> {
public:
  explicit TVariableAccessScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TVariableAccessScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TVariableAccessScriptObject;
  void Connect(TSelf& self, TContextInterface& context);
  void Disconnect(TSelf& self, TContextInterface& context);
  void SetTimeout(TSelf& self, TContextInterface& context);
  void GetSections(TSelf& self, TContextInterface& context);
  void GetVariables(TSelf& self, TContextInterface& context);
  void Read(TSelf& self, TContextInterface& context);
  void Write(TSelf& self, TContextInterface& context);
  void ReadBatch(TSelf& self, TContextInterface& context);
  void CreateVariable(TSelf& self, TContextInterface& context);
  void DeleteVariable(TSelf& self, TContextInterface& context);
  void SetDisplayMode(TSelf& self, TContextInterface& context);
  void GetType(TSelf& self, TContextInterface& context);

  // The first run of a read (of Pending) or a write (of `value` into the one variable of
  // Pending): asks for the turn that marks the variables; false after raising.
  void StartTransfer(TSelf& self, TContextInterface& context, const char* method, bool write, const std::string& value);
  // The second run: true when the answers are there (or after raising what went wrong).
  bool FinishTransfer(TSelf& self, TContextInterface& context, const char* method, bool write);
  // Runs `work` in a turn; `work` answers what the second run pushes.
  bool InTurn(TSelf& self, TContextInterface& context, const char* method, TServiceTurn::TWork work);

  TScriptHostSystem& system_;
};

// The variable `name` of section `section`, not marked deleted; raises the "no variable
// section" or "has no variable" text of `method` when there is none.
TVarItem& FindScriptVariable(TVariableService& service, const std::string& method, const std::string& section,
                             const std::string& name);

}  // namespace tolvek
