// A client of the loader service. The client does not push its data: it asks for a turn with
// Execute, and the service calls it back, one callback per step; in each callback the client
// gives at most one command (SetData, Finish or Abort), so that the service paces the transfer
// by the drive's answers. While current it also names the plug-in and feeds the progress dialog.
//
// Main scheduler only. Misuse raises the texts below, prefixed with "TLoaderClient".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolvek {

class TLoaderService;

class TLoaderClient {
public:
  using TCallback = std::function<void(TLoaderClient& client)>;
  enum TCommand : uint8_t { lcNone = 0, lcSetData = 1, lcFinish = 2, lcAbort = 3 };
  enum TClientState : uint8_t { csDisconnected = 0, csConnected = 1, csRequested = 2, csCurrent = 3 };

  TLoaderClient() = default;
  // Leaves its service (a turn in progress is aborted there).
  ~TLoaderClient();
  TLoaderClient(const TLoaderClient&) = delete;
  TLoaderClient& operator=(const TLoaderClient&) = delete;

  const char* ClassName() const { return "TLoaderClient"; }

  // "%s.Connect: already connected".
  void Connect(TLoaderService& service);
  // Leaves the service; only between turns.
  void Disconnect();
  // Asks for a turn; `callback` is called once per step of it. "%s.Execute: not connected to
  // loader service".
  void Execute(TCallback callback);

  // In a callback only ("%s.%s: command is only allowed in callback method"), one per callback
  // ("%s.%s: only one command allowed in callback method").
  void SetData(uint32_t address, void* data, bool last, uint32_t count);
  void Finish();
  void Abort();

  // While current only ("%s.SetPlugin: not current client", ...).
  void SetPlugin(const std::string& name);
  void SetActionText(const std::string& text);
  void SetProgress(int percent);
  void AddLogText(const std::string& text);

  // Set by the dialog's button; the client looks at it in its callbacks.
  void RequestAbort() { abortRequested_ = true; }
  bool AbortRequested() const { return abortRequested_; }

  std::string Caption;
  // Called when a turn has ended, after the plug-in finished: `failed` with the service's error
  // text, so that a client never reports success for data the drive did not take.
  std::function<void(TLoaderClient& client, bool failed, const std::string& errorText)> OnTurnEnded;

  TLoaderService* Service() const { return service_; }
  uint8_t State() const { return state_; }
  bool InCallback() const { return inCallback_; }
  // The command of the current callback and its data.
  uint8_t Command() const { return command_; }
  uint32_t Address() const { return address_; }
  void* Data() const { return data_; }
  uint32_t Count() const { return count_; }
  bool Last() const { return last_; }
  const std::string& ActionText() const { return actionText_; }
  int Progress() const { return progress_; }

private:
  friend class TLoaderService;
  // Only the client's own service changes its state: "%s.SetClientState".
  void SetClientState(TLoaderService& by, uint8_t state);
  void CheckCommand(const char* operation);
  void CheckCurrent(const char* operation) const;

  TLoaderService* service_ = nullptr;
  uint8_t state_ = csDisconnected;
  bool abortRequested_ = false;
  bool inCallback_ = false;
  uint8_t command_ = lcNone;
  uint32_t address_ = 0;
  void* data_ = nullptr;
  uint32_t count_ = 0;
  bool last_ = false;
  std::string actionText_;
  int progress_ = 0;
  TCallback onLoaderCallback_;
};

}  // namespace tolvek
