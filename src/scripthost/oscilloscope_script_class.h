// "Oscilloscope": scripts create or select a device's oscilloscope, set its recording settings
// from a dictionary of the keys the settings files use, record, wait for the recording, read
// its channels and keep it as a recording file, as CSV or, where windows exist, as a picture.
//
// An object works with one oscilloscope of its device at a time (the one "Create" or "Select"
// chose); the oscilloscope belongs to the device's oscilloscope service and is the one the
// windows show, so a recording made by a script appears in its graph view. Changes (creating,
// settings, starting) run in a turn of the service's provider taken from the process's client
// pool; "Wait" and "Abort" let the script wait until the run has ended. Channel indexes are
// 0-based, as in the settings' "Channels" array; times are in seconds.
//
// Failures, all as script errors a script can catch, prefixed "Oscilloscope.<method>: ":
// "not connected", "no oscilloscope selected", "no oscilloscope named '<n>'", "the oscilloscope
// was deleted", "a recording is still running", "no channel is on", "the drive is not ready",
// "channel <i> names no variable '<s>/<v>'" (likewise trigger), "no channel <i>", "channel <i>
// was not recorded", "there is no recording", "the recording did not end within <n> ms; it
// was aborted", "the oscilloscope service was busy for <n> ms"; the device manager's texts of
// "Connect", and the settings' and files' own texts. Channels and triggers named by section and
// variable take the variable's address, scaling, type and size when the settings are set, in a
// turn of the variable service, so a rebuild of its sections after a parameter write is waited
// for rather than met half done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scripthost/host_class.h"
#include "scripthost/script_waiter.h"
#include "scripthost/service_binding.h"
#include "scripthost/service_turn.h"

namespace tolvek {

class TChanData;
class TGeneralSettings;
class TOsciClient;
class TOsciService;
class TScriptHostSystem;

class TOscilloscopeScriptObject {
public:
  TOscilloscopeScriptObject();
  // Stops following the run.
  ~TOscilloscopeScriptObject();
  const char* ClassName() const { return "TOscilloscopeScriptObject"; }

  // The selected oscilloscope while its service still lists it, else none.
  TOsciClient* Live() const;
  // Lets the script wait (at most `milliseconds`) until the selected oscilloscope's run ends.
  void WaitForRunEnd(TContextInterface& context, TOsciClient& scope, int32_t milliseconds);
  void StopWatching();

  TServiceBinding Service;
  int32_t Timeout = 10000;
  TOsciClient* Scope = nullptr;
  std::string Made;
  // Settings on their way in: their names are resolved in a turn of the variable service, then
  // they are applied in a turn of the oscilloscope service.
  enum TPhase : uint8_t { kResolving, kApplying };
  std::unique_ptr<TGeneralSettings> Next;
  TPhase Phase = kApplying;
  // The time-out of the wait under way, for its message.
  int32_t WaitMs = 0;
  TScriptWaiter RunWaiter;
  // Declared after what its work uses: a turn still asked for is withdrawn first.
  TServiceTurn Turn;

private:
  TOsciClient* watched_ = nullptr;
  int watcher_ = 0;
};

class TOscilloscopeScriptClass : public THostClass<TOscilloscopeScriptClass, TOscilloscopeScriptObject> {
public:
  explicit TOscilloscopeScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TOscilloscopeScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TOscilloscopeScriptObject;
  void Connect(TSelf& self, TContextInterface& context);
  void Disconnect(TSelf& self, TContextInterface& context);
  void SetTimeout(TSelf& self, TContextInterface& context);
  void GetNames(TSelf& self, TContextInterface& context);
  void Create(TSelf& self, TContextInterface& context);
  void Select(TSelf& self, TContextInterface& context);
  void GetName(TSelf& self, TContextInterface& context);
  void SetSettings(TSelf& self, TContextInterface& context);
  void GetSettings(TSelf& self, TContextInterface& context);
  void Start(TSelf& self, TContextInterface& context);
  void Wait(TSelf& self, TContextInterface& context);
  void Stop(TSelf& self, TContextInterface& context);
  void Abort(TSelf& self, TContextInterface& context);
  void IsRunning(TSelf& self, TContextInterface& context);
  void HasData(TSelf& self, TContextInterface& context);
  void GetChannel(TSelf& self, TContextInterface& context);
  void GetTimes(TSelf& self, TContextInterface& context);
  void GetSamplePeriod(TSelf& self, TContextInterface& context);
  void GetXStart(TSelf& self, TContextInterface& context);
  void ExportQvo(TSelf& self, TContextInterface& context);
  void ExportCsv(TSelf& self, TContextInterface& context);
  void SavePicture(TSelf& self, TContextInterface& context);

  // Runs `work` in a turn of the service (see TServiceTurn); true in the second run when the
  // work went through.
  bool InTurn(TSelf& self, TContextInterface& context, const char* method, TServiceTurn::TWork work);
  // The channel at the top index operand of a recording, or null after raising.
  const TChanData* RecordedChannel(TSelf& self, TContextInterface& context, const char* method);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
