// The loader service of a device ("LoaderService"): it streams data between its clients and the
// drive's memory through named plug-ins ("WriteMemory", "WriteFlash", "WriteFlashEnc",
// "ReadMemory", "TalkCommand"), one client's turn at a time, and shows the current client's
// action, progress and log in its progress dialog.
//
// A task on the main scheduler walks the work states: 0 choose the next client, 1 call the
// client back and act on its command, 2 wait while the plug-in transfers, 3 wait for the
// plug-in to close, 4 report an error and abort the plug-in. The plug-ins exist while the
// service is started and the Talk service online.
//
// Failures of the protocol raise "%s.ClientAction: client state error", "...: work state
// error", "...: unknown action", "%s.SetCurrentPlugin: plugin %s not found" and "...: plugin %s
// contains unprocessed data". A failed step (a transfer the drive refused, a callback without a
// command) never raises out of the task: it becomes the error text, goes to the dialog's log
// with the plug-in's own account of it, and ends the client's turn as failed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_service.h"
#include "kernel/task.h"
#include "kernel/task_control.h"
#include "loader/loader_client.h"
#include "loader/loader_dialog.h"
#include "loader/loader_plugin.h"
#include "script/name_compare.h"

namespace tolvek {

class TTalkClient;
class TTalkService;

// Plug-in names are found without regard to case, as the system's other names are.
struct TPluginNameLess {
  bool operator()(const std::string& a, const std::string& b) const { return CompareNames(a, b) < 0; }
};

class TLoaderService : public TDeviceService {
public:
  enum TClientAction : uint8_t {
    caConnect,
    caDisconnect,
    caExecute,
    caActionText,
    caProgress,
    caLogText,
    caSetPlugin,
  };
  enum TWorkState : uint8_t { wsSelect = 0, wsCallback = 1, wsTransfer = 2, wsClosing = 3, wsError = 4 };
  static constexpr const char* kInitialErrorText = "*** ERROR ***";

  // `talkClient` supplies the plug-ins' actors. Needs the main scheduler.
  TLoaderService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient);
  ~TLoaderService() override;

  const char* ClassName() const override { return "TLoaderService"; }

  // From "Stopped": "Started" once the Talk service is, with the plug-ins when it is online.
  void Start(bool& wait) override;
  // "Stopped"; a turn in progress ends as failed and the plug-ins go.
  void Stop(bool& wait) override;
  void Kill() override;

  // What a client asks of the service (TLoaderClient calls it).
  void ClientAction(TLoaderClient& client, uint8_t action, const std::string& text = {}, int value = 0);
  // The plug-in the current client's data goes to.
  void SetCurrentPlugin(const std::string& name);

  uint8_t WorkState() const { return workState_; }
  const std::string& ErrorText() const { return errorText_; }
  TLoaderClient* CurrentClient() const { return current_; }
  size_t ClientCount() const { return clients_.size(); }
  // The plug-in listed under `name`, or nullptr.
  TLoaderPlugin* Plugin(const std::string& name) const;
  size_t PluginCount() const { return plugins_.size(); }
  // The progress dialog, made on first use.
  TLoaderDialog& Dialog();

private:
  friend class TLoaderClient;
  void Wake() { signal_.SetSignal(true); }
  void WorkSlice(TMxTask& task);
  // One step of the work states; false when the task should sleep.
  bool WorkStep();
  void StopCurrentClient();
  void ShowLoaderDialog();
  void ExecuteLoaderCallback();
  void Fail(const std::string& text);
  void CreatePlugins();
  // A client that goes away without disconnecting.
  void ForgetClient(TLoaderClient& client);

  TTalkClient& talkClient_;
  TTalkService* talk_ = nullptr;
  std::vector<TLoaderClient*> clients_;
  TLoaderClient* current_ = nullptr;
  std::map<std::string, std::unique_ptr<TLoaderPlugin>, TPluginNameLess> plugins_;
  TLoaderPlugin* plugin_ = nullptr;
  uint8_t workState_ = wsSelect;
  std::string errorText_ = kInitialErrorText;
  bool turnFailed_ = false;
  std::unique_ptr<TLoaderDialog> dialog_;
  TMxSignal signal_;
  std::unique_ptr<TMxTask> task_;
};

}  // namespace tolvek
