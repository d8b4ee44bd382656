// The oscilloscope service of a device ("OsciService"): owns the device's oscilloscopes and
// the one acquisition engine that drives the drive's recorder for them, one at a time.
//
// The engine is a cooperative task of the main scheduler. It sends the recorder's commands
// 0x84 (query), 0x85 (set-up) and 0x86 (control) as one request each on the service's actor,
// fetches each channel's samples with the block reader, and takes the drive's 0x87 events
// through a Talk listener. The listener only notes an event; the engine acts on it at its next
// step with no request outstanding, since an event can overtake the answer of a request and a
// busy actor must not be cleared.
//
// Failures: a set-up or control request refused by the drive shows "Error: Sampling size too
// large." (0xA4), "Error: Pretrigger value too large." (0xA5) or "Error: Actor result = <n>" and
// goes on with the status query; numbers too large for their wire fields are refused the same
// way before anything is sent. A refused query or a failed block read ends the run without data
// ("Actor Result = <n>", "TOsciService.BlockReader: Result = <n>"). A drive that refuses the
// first queries (no recorder) leaves the service in "Error".
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "comm/service_provider.h"
#include "devices/device_service.h"
#include "kernel/task.h"
#include "kernel/task_control.h"
#include "oscilloscope/osci_client.h"
#include "oscilloscope/osci_timing.h"

namespace tolvek {

class TBlockReader;
class TCustomPattern;
class TModuleService;
class TOsciDataInterface;
class TOsciManager;
class TStatusService;
class TTalkActor;
class TTalkClient;
class TTalkListener;
class TTalkService;
class TVarItem;
class TVariableService;

class TOsciService : public TDeviceService {
public:
  static constexpr int kTreeImage = 16;
  enum TEngineState : uint8_t {
    esIdle = 0, esPrepare = 1, esCreate = 2, esDescribe = 3, esStarted = 4, esAbort = 5, esReset = 6,
    esFirstSetup = 7, esTiming = 8, esSamples = 9, esMode = 10, esTrigger = 11, esChannel = 12,
    esChannelAddr = 13, esArm = 14, esStatus = 15, esAddresses = 16, esStartIndex = 17,
    esTriggerOffset = 18, esValidCount = 19, esRead = 20,
  };

  TOsciService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient,
               TOsciManager* manager = nullptr);
  ~TOsciService() override;
  const char* ClassName() const override { return "TOsciService"; }

  void Start(bool& wait) override;
  void Stop(bool& wait) override;
  void Kill() override { SetState(ssStopped); }
  // For scripts and tests: "OsciCount", "EngineState".
  void GetInfo(const std::string& name, std::string& value, bool& handled) override;

  // The oscilloscopes.
  TOsciClient& CreateOscilloscope(const std::string& name, TSLDictionary* defaults);
  void Delete(int index);
  void DeleteAll();
  // Renames with the same unique-name rule as CreateOscilloscope (the own name aside).
  void Rename(int index, const std::string& name);
  int Count() const { return static_cast<int>(clients_.size()); }
  int IndexOf(const std::string& name) const;
  TOsciClient& At(int index) const;
  // The name CreateOscilloscope would give: "Untitled" for an empty one, trailing blanks and a
  // trailing " (n)" removed, then " (2)", " (3)", ... while the base name is taken.
  std::string UniqueName(const std::string& name, const TOsciClient* except = nullptr) const;

  // The drive's recorder as described at start.
  double BaseTime() const { return baseTime_; }
  int32_t MaxSamples() const { return maxSamples_; }
  int32_t ChannelCount() const { return channelCount_; }
  int32_t TriggerCount() const { return triggerCount_; }
  uint8_t EngineState() const { return state_; }
  TOsciClient* Current() const { return current_; }
  int32_t StartIndex() const { return startIndex_; }
  int32_t TriggerOffset() const { return triggerOffset_; }
  int32_t ValidCount() const { return validCount_; }
  bool DriveReady() const;
  // The variable `dir`/`name` of the device, or none.
  TVarItem* FindVariable(const std::string& dir, const std::string& name) const;
  // The device's variable service once started, else none.
  TVariableService* Variables() const { return variables_; }
  TServiceProvider& Provider() { return provider_; }
  // The service's node in the device tree (its view is the list of oscilloscopes).
  TModelItem* TreeItem() const { return treeItem_; }

  // Used by the oscilloscopes.
  void ClientConnect(TOsciClient& client);
  void ClientDisconnect(TOsciClient& client);
  void ClientRequest(TOsciClient& client);
  void ClientStop(TOsciClient& client);
  void ClientAbort(TOsciClient& client);
  void ClientRelease(TOsciClient& client);
  // Wakes the engine for a request just set.
  void RequestPosted();

private:
  enum TRequestKind : uint8_t { rkQuery, rkSetup, rkControl };
  void Wake() { signal_.SetSignal(true); }
  void Step(TMxTask& task);
  void RunState();
  void Send(TRequestKind kind, const std::string& payload, uint8_t next);
  void Completed();
  // Stores the answer to the request sent in state `sent`; may choose the next state.
  void TakeAnswer(uint8_t sent, const std::string& answer);
  void OnEvent(const std::string& frame);
  void TakeEvents();
  void ReadChannel();
  void BlockDone();
  // A set-up or control refusal: the message, then the status query (or idle).
  void SetupFailed(const std::string& text);
  // A failed query or read: the run ends without data.
  void RunFailed(const std::string& text);
  void EndRun(int runEvent);
  void PickNext();
  std::string TriggerBlock(const TTriggerSettings& trigger) const;

  TTalkClient& talkClient_;
  TOsciManager* manager_;
  TModelItem* treeItem_ = nullptr;
  TServiceProvider provider_;
  std::vector<std::unique_ptr<TOsciClient>> clients_;
  std::unique_ptr<TOsciDataInterface> dataInterface_;
  TTalkService* talk_ = nullptr;
  TStatusService* status_ = nullptr;
  TVariableService* variables_ = nullptr;
  TModuleService* modules_ = nullptr;
  std::unique_ptr<TCustomPattern> query_, setup_, control_;
  std::unique_ptr<TTalkListener> listener_;
  TTalkActor* actor_;
  std::unique_ptr<TBlockReader> reader_;
  TMxSignal signal_;
  std::unique_ptr<TMxTask> task_;

  TOsciClient* current_ = nullptr;
  double baseTime_ = 0.0001;
  int32_t maxSamples_ = 0;
  int32_t channelCount_ = 4;
  int32_t triggerCount_ = 2;
  uint8_t state_ = esIdle;
  bool engineRunning_ = false;
  int32_t index_ = 0;
  bool busy_ = false;
  TRequestKind kind_ = rkQuery;
  uint8_t next_ = esIdle;
  bool abortRequested_ = false;
  bool continuous_ = false;
  bool samplingStarted_ = false;
  std::deque<std::string> events_;
  TWireTiming timing_;
  int32_t startIndex_ = 0;
  int32_t triggerOffset_ = 0;
  int32_t validCount_ = 0;
  bool bracketOpen_ = false;
};

}  // namespace tolvek
