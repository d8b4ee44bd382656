// "MessageLog": scripts read a device's message log through its messages service, list the
// decoded messages, clear them and export them as CSV, as the messages view does.
//
// "Read" runs in a turn of the service's provider taken from the process's client pool: it
// starts a read (or joins the one a window started) and lets the script wait until the read
// has ended, at most the object's time-out (30 s unless "SetTimeout" says otherwise). The
// messages accumulate across reads until "Clear", as in the view.
//
// Failures, all as script errors a script can catch, prefixed "MessageLog.<method>: ": "not
// connected", "the device cannot read its messages" (no Talk service), "the drive's message
// log could not be read" (a refused exchange or a failed reader script; the script's error is
// in the debug log), "no answer from the drive within <n> ms", "a read is under way" (Clear),
// "the messages service was busy for <n> ms"; the device manager's texts of "Connect", and
// the export's and the filter line's own texts.
#pragma once

#include <cstdint>
#include <string>

#include "scripthost/host_class.h"
#include "scripthost/service_binding.h"
#include "scripthost/service_turn.h"

namespace tolvek {

class TMessagesService;
class TScriptHostSystem;

class TMessageLogScriptObject {
public:
  TMessageLogScriptObject() = default;
  // Stops following the service's reads.
  ~TMessageLogScriptObject();
  const char* ClassName() const { return "TMessageLogScriptObject"; }

  // Follows the service's reads until the next one ends.
  void Watch(TMessagesService& service);
  void StopWatching();

  TServiceBinding Service;
  int32_t Timeout = 30000;
  // Whether the read the script waited for got as far as decoding.
  bool Decoded = false;
  // Declared after what its work uses: a turn still asked for is withdrawn first.
  TServiceTurn Turn;

private:
  TMessagesService* watched_ = nullptr;
  int watcher_ = 0;
};

class TMessageLogScriptClass : public THostClass<TMessageLogScriptClass, TMessageLogScriptObject> {
public:
  explicit TMessageLogScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TMessageLogScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TMessageLogScriptObject;
  void Connect(TSelf& self, TContextInterface& context);
  void Disconnect(TSelf& self, TContextInterface& context);
  void SetTimeout(TSelf& self, TContextInterface& context);
  void Read(TSelf& self, TContextInterface& context);
  void GetMessages(TSelf& self, TContextInterface& context);
  void Count(TSelf& self, TContextInterface& context);
  void Clear(TSelf& self, TContextInterface& context);
  void ExportCsv(TSelf& self, TContextInterface& context);
  void ExportFiltered(TSelf& self, TContextInterface& context);
  void Export(TSelf& self, TContextInterface& context, const char* method, const std::string& filter);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
