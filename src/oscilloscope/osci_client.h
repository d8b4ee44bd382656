// One oscilloscope of a device: its name, its settings as the user edits them (UserSettings),
// the copy the running or last recording used (ActiveSettings), how it is shown, and one
// recorded channel per drive channel. Main thread only.
//
// A run is requested with Start and served by its service's engine, one oscilloscope at a
// time, in list order; the oscilloscope learns of its run through RunEvent (0 started, 1 ended
// without data, 2 data ready) and StatusText. Misuse raises with the class name first
// ("TOsciClient.Connect: already connected", ".Request: request already set").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/model_item.h"
#include "oscilloscope/chan_data.h"
#include "oscilloscope/osci_display_settings.h"
#include "oscilloscope/osci_settings.h"

namespace tolvek {

class TOsciService;

class TOsciClient : public TModelItemOwner {
public:
  enum TRunState : uint8_t { rsIdle = 0, rsRunning = 2, rsStopping = 3, rsAbortWaiting = 4 };

  TOsciClient(TOsciService& service, std::string name);
  ~TOsciClient() override;
  TOsciClient(const TOsciClient&) = delete;
  TOsciClient& operator=(const TOsciClient&) = delete;
  const char* ClassName() const { return "TOsciClient"; }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TOsciService& Service() const { return service_; }

  TGeneralSettings UserSettings;
  TGeneralSettings ActiveSettings;
  TDisplaySettings DisplaySettings;
  std::vector<TChanData> Channels;
  double XStart = 0.0;
  // Its node under the service's node (owned by the model).
  TModelItem* Node = nullptr;
  bool HasData = false;
  bool NewData = false;

  uint8_t RunState() const { return runState_; }
  bool Connected() const { return connected_; }
  bool Requested() const { return requested_; }

  // Registers with the service, pads both settings to the drive's channel and trigger counts,
  // takes its base time and maximum samples, makes the channels' data, refreshes the settings
  // from the drive's variables when the drive is ready, and applies the settings.
  void Connect();
  void Disconnect();
  // Refreshes each channel and trigger that names an existing variable from it.
  void RefreshFromVariables();
  // ActiveSettings := UserSettings with the drive's base time and the sample divider; each
  // channel's data takes its scaling and time base.
  void ApplySettings();
  // Requests a run (see the header paragraph).
  void Start();
  // Ends a continuous run after the recording under way.
  void Stop();
  // Aborts the run under way, or withdraws a request not yet served.
  void Abort();

  std::function<void(const std::string& text)> OnStatusText;
  std::function<void(int code)> OnRunEvent;
  std::function<void()> OnPicked;
  // Parties beside the view that follow the runs (a script waiting for its recording); each is
  // told every RunEvent after OnRunEvent and may remove itself while it is told.
  int AddRunWatcher(std::function<void(int code)> watcher);
  void RemoveRunWatcher(int token) { runWatchers_.erase(token); }

  // Used by the engine.
  void SetRunState(uint8_t state) { runState_ = state; }
  void ClearRequest() { requested_ = false; }
  void StatusText(const std::string& text) {
    if (OnStatusText) OnStatusText(text);
  }
  void RunEvent(int code);

private:
  [[noreturn]] void Fail(const char* what) const;
  TOsciService& service_;
  std::string name_;
  bool connected_ = false;
  bool requested_ = false;
  uint8_t runState_ = rsIdle;
  std::map<int, std::function<void(int code)>> runWatchers_;
  int nextWatcher_ = 0;
};

}  // namespace tolvek
