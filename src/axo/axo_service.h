// The Axo controller service of a device ("AxoService"): the Axo configurator's link to the
// motion controller of an Axo drive. It reads and writes the command table, executes commands,
// writes the control word and the sequence, polls the controller's status every 50 ms, moves
// the axis for teaching and maps the controller's set-up parameters through the parameter
// service. Every exchange is one Talk command 0x8C whose first byte is a sub-command; the
// controller's own event frames (0x8D) arrive through a Talk listener.
//
// One task on the main scheduler runs the exchanges, one step at a time (steps 1 to 17 below;
// 0 is idle, 9 the pause between two polls). Requests of the configurator only store their
// value and either start their step at once (idle or pausing) or set a pending bit that the
// idle service serves, in a fixed order, before its next poll.
//
// Every update bracket a step opens on the provider is closed exactly once, whatever becomes
// of the exchange. Failures: a Talk status other than 0 is written to the debug log as
// "TalkError: $" and the status in two hexadecimal digits; 0xEC (busy) repeats a version read
// or a gain write, every other refusal and a time-out (0xB2) abandon the exchange and the
// service is idle again; an exchange abandoned during the start sequence leaves the service
// "Started" with the table read so far, so the device's start never waits for ever. The start
// failures are "couldn't start Axo service: ..." lines (debug log, error).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "axo/axo_records.h"
#include "comm/service_provider.h"
#include "devices/device_service.h"
#include "kernel/task.h"
#include "kernel/task_control.h"

namespace tolvek {

class TAxoDataInterface;
class TAxoManager;
class TAxoTable;
class TCustomPattern;
class TModuleService;
class TObjectLoader;
class TParameterService;
class TServiceClient;
class TSLRecord;
class TStatusService;
class TTalkActor;
class TTalkClient;
class TTalkListener;
class TTalkService;
class TUnitService;

// The service's requests: the 0x8C pattern on the device's Talk service.
class TAxoCollection {
public:
  explicit TAxoCollection(TTalkService& talk);
  ~TAxoCollection();
  TCustomPattern& Controller() const { return *controller_; }

private:
  std::unique_ptr<TCustomPattern> controller_;
};

// One set-up value of the controller, as the configurator edits it: positions and currents in
// the current unit system, flags 0 or 1, everything else the drive's integer.
struct TAxoSetupValue {
  std::string Name;
  double Value = 0;
};

class TAxoService : public TDeviceService {
public:
  static constexpr uint8_t kCommand = 0x8C;
  static constexpr uint8_t kEventCommand = 0x8D;
  static constexpr uint32_t kPollPauseMs = 50;
  static constexpr uint32_t kNotRunningPauseMs = 250;
  static constexpr int kSequenceWords = 33;
  static constexpr int kVersionWords = 3;

  enum TStep : uint8_t {
    stIdle = 0, stReadHeader = 1, stReadCommand = 2, stCheckLink = 3, stWriteHeader = 4, stExecute = 5,
    stWriteCommand = 6, stTeachMove = 7, stPoll = 8, stPause = 9, stWriteTable = 10, stWriteCommands = 11,
    stWriteGains = 12, stReadVersions = 13, stReadControlWord = 14, stWriteControlWord = 15,
    stWriteSequence = 16, stStop = 17,
  };
  // Notification flags, cleared after each update pass of the provider.
  enum TNotify : uint8_t { nfControlWordRead = 0x01, nfStatusRead = 0x02, nfControlWordWritten = 0x08 };

  // `talkClient` supplies the actor; `manager` the command definitions and texts (none: the
  // built-in definitions, texts by key). Needs the main scheduler.
  TAxoService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient,
              TAxoManager* manager = nullptr);
  ~TAxoService() override;

  const char* ClassName() const override { return "TAxoService"; }

  void Start(bool& wait) override;
  // From "Started": "Stopped"; an exchange on the line still ends through its answer.
  void Stop(bool& wait) override;
  void Kill() override;
  // For scripts: "Step", "PollCount", "InPosition", "CommandRunning", "ActualPosition",
  // "DemandPosition", "TargetPosition", "ControlWord", "Versions" (three numbers),
  // "CommandCount", "EventCount"; "ExecuteCommand:<n>", "TeachMove:<pos>", "WriteControlWord:<w>",
  // "ReadVersions", "Stop" make that request and answer "1".
  void GetInfo(const std::string& name, std::string& value, bool& handled) override;

  // Requests of the configurator.
  void ExecuteCommand(uint16_t number);
  void WriteControlWord(uint16_t word);
  void ReadVersions();
  // Takes "AXO_P_Gain", "AXO_D_Gain" and "AXO_I_Gain" from the parameter service.
  void WriteGains();
  void WriteSequence(const std::array<uint16_t, kSequenceWords>& words);
  void TeachMove(int32_t position);
  // Writes `record` as command `number` (1-based) and puts it into the table there.
  void WriteCommand(TSLRecord& record, uint16_t number);
  void WriteTableHeader();
  void WriteTable();
  void WriteCommands();
  void CheckLink();
  void Stop();

  // The demand position in the current unit system, by the device's position unit ("%0.2f"
  // in the metric system, "%0.4f" otherwise) and the unit's caption.
  std::string DemandPositionText() const;
  bool InPosition() const { return (status_.Flags & kAxoInPosition) != 0; }
  bool Homed() const { return (status_.Flags & kAxoHomed) != 0; }
  bool CommandDone() const { return (status_.Flags & kAxoCommandDone) != 0; }
  // The largest absolute "Value" among the table's commands.
  int64_t MaxCommandValue() const;

  // Copies the set-up parameters from the parameter service; "%s.ReadSetup: parameter '%s'
  // not found" for a required one the tree lacks.
  void ReadSetup();
  // Writes the set-up values back in one modify job in `client`'s turn (the client waits until
  // the job notifies it); a failure is shown in a message box.
  void WriteSetup(TServiceClient& client);
  std::vector<TAxoSetupValue>& SetupValues() { return setup_; }
  // A set-up value by name, or nullptr.
  TAxoSetupValue* FindSetupValue(const std::string& name);

  // Set while the configurator window sets itself up: no polls, status answers ignored.
  void SetSetupFlag(bool flag) { setupFlag_ = flag; }
  bool SetupFlag() const { return setupFlag_; }
  // Controllers of device types 0x411 and 0x421 have no command table and no extended inputs.
  void SetVariant(bool variant) { variant_ = variant; }
  bool Variant() const { return variant_; }

  uint8_t Step() const { return step_; }
  uint16_t PendingRequests() const { return pending_; }
  bool Stopping() const { return stopping_; }
  bool CommandRunning() const { return commandRunning_; }
  bool EnableReleased() const { return (controlWord_ & 0x8) != 0 && (controlWord_ & 0x1) == 0; }
  const TAxoStatus& Status() const { return status_; }
  uint16_t PreviousCommand() const { return previousCommand_; }
  uint16_t ControlWord() const { return controlWord_; }
  const std::array<uint16_t, kVersionWords>& Versions() const { return versions_; }
  uint8_t Notifications() const { return notify_; }
  uint64_t PollCount() const { return pollCount_; }
  uint64_t EventCount() const { return eventCount_; }
  bool BracketOpen() const { return bracketOpen_; }

  TAxoTable& Table() const { return *table_; }
  // Takes `table` as the service's table (the old one goes).
  void ReplaceTable(std::unique_ptr<TAxoTable> table);
  // Writes the table to the drive through the object loader; `done` gets the loader's error
  // text ("" when written). One write at a time.
  void LoadTableIntoDrive(std::function<void(const std::string& error)> done);

  TServiceProvider& Provider() { return provider_; }
  TAxoDataInterface& DataInterface() const { return *dataInterface_; }

  // Called when a poll finds the axis in position and when the controller sends its event.
  std::function<void(TAxoService& service)> OnStatusEvent;
  // Called with each step as its request goes out (traces and tests follow the exchanges).
  std::function<void(uint8_t step)> OnStepSent;

private:
  // A request: its step when the service can start it now, else its pending bit.
  void Request(uint8_t step);
  // Makes `step` the step in progress.
  void Begin(uint8_t step);
  void Wake() { signal_.SetSignal(true); }
  void Slice(TMxTask& task);
  // The next step of an idle service; false when there is nothing to do but pause.
  bool ServeIdle();
  void SendStep();
  std::string StepRequest() const;
  void AnswerArrived();
  void TakeAnswer(const std::string& answer);
  void Failed(uint8_t status);
  // Ends an exchange that went wrong: idle, a start sequence counted as done.
  void Abandon();
  void FinishStart();
  void AttachListener();
  void OnEvent(const std::string& frame);
  void BeginBracket();
  void EndBracket();
  void DoStop();
  uint16_t TableVersion() const;
  bool InStartSequence() const;

  TTalkClient& talkClient_;
  TAxoManager* manager_;
  TTalkService* talk_ = nullptr;
  TUnitService* units_ = nullptr;
  TParameterService* parameters_ = nullptr;
  TStatusService* statusService_ = nullptr;
  TModuleService* modules_ = nullptr;
  std::unique_ptr<TAxoCollection> collection_;
  TTalkActor* actor_;
  std::unique_ptr<TTalkListener> listener_;
  std::unique_ptr<TAxoTable> table_;
  TServiceProvider provider_;
  TMxSignal signal_;
  std::unique_ptr<TMxTask> task_;
  std::unique_ptr<TAxoDataInterface> dataInterface_;
  std::unique_ptr<TObjectLoader> loader_;
  std::function<void(const std::string&)> loaderDone_;
  bool registered_ = false;
  bool startSent_ = false;
  bool exchanging_ = false;
  bool bracketOpen_ = false;

  uint8_t step_ = stIdle;
  uint16_t pending_ = 0;
  bool setupFlag_ = false;
  bool stopping_ = false;
  bool commandRunning_ = false;
  bool variant_ = false;

  uint16_t executeNumber_ = 0;
  uint16_t controlWordRequest_ = 0;
  int32_t teachPosition_ = 0;
  TRef<TSLRecord> singleCommand_;
  uint16_t singleNumber_ = 0;
  std::array<uint16_t, kSequenceWords> sequence_{};
  uint16_t readNumber_ = 0;
  uint16_t writeNumber_ = 1;

  TAxoStatus status_;
  uint16_t previousCommand_ = kAxoNoCommand;
  uint16_t controlWord_ = 0;
  std::array<uint16_t, kVersionWords> versions_{};
  uint8_t notify_ = 0;
  uint64_t pollCount_ = 0;
  uint64_t eventCount_ = 0;
  std::vector<TAxoSetupValue> setup_;
};

}  // namespace tolvek
