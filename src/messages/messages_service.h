// The messages service of a device ("MessagesService"): reads the drive's message buffer on
// request and keeps the decoded messages for the views.
//
// A read walks the read states on the service's task (main scheduler): 1 ask the record size
// (Talk 0x04 0x01), 2 the buffer's address and size (0x04 0x02), 3 the write pointer, the
// number of records and the clock's high word, which counts the wraps of its 32-bit
// milliseconds (0x04 0x03), 4 run the reader script "MsgReader.sct", which reads the ring and
// hands the raw records over oldest first, 5 ask the write pointer again and decode, skipping
// the oldest records the drive overwrote while the script read. Then idle (0) again. Each read
// and each clearing runs inside one update bracket of the provider, so views refresh once.
//
// Failures: a Talk exchange with a non-zero status ends the read silently; a failed script ends
// it after the script task logged its error; a result the decoder cannot use (not a
// dictionary, a record without its fields, a bad placeholder), a short answer or a record size
// of 0 end it with an error line in the debug log. In every case the bracket is closed, the
// state is idle, the messages decoded so far stay, and the next read starts afresh. A device
// without a Talk service starts the service all the same, and reads do nothing.
//
// Scripts reach the service through the device's service variables (see GetInfo).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "comm/service_provider.h"
#include "devices/device_service.h"
#include "kernel/task.h"
#include "kernel/task_control.h"
#include "messages/message_list.h"
#include "messages/messages_manager.h"
#include "script/ref_obj.h"

namespace tolvek {

class TCustomPattern;
class TModuleService;
class TScriptTask;
class TSLDictionary;
class TTalkActor;
class TTalkClient;
class TTalkLink;
class TUnitService;

// The requests the service sends: the 0x04 pattern on the device's Talk service.
class TMsgSrvCollection {
public:
  explicit TMsgSrvCollection(TTalkLink& talk);
  ~TMsgSrvCollection();
  TCustomPattern& MessageBuffer() const { return *messageBuffer_; }

private:
  std::unique_ptr<TCustomPattern> messageBuffer_;
};

class TMessagesService : public TDeviceService {
public:
  static constexpr const char* kReaderScript = "archive://Archives\\Messages\\MsgReader.sct";
  static constexpr uint8_t kMessageCommand = 0x04;
  static constexpr int kTreeImage = 58;

  enum TReadState : uint8_t {
    rsIdle = 0,
    rsMsgSize = 1,
    rsLocation = 2,
    rsPointer = 3,
    rsScript = 4,
    rsNewPointer = 5,
  };

  // `talkClient` supplies the actor; `manager` the view factory of the tree item (none: no
  // view). Needs the main scheduler.
  TMessagesService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient,
                   TMessagesManager* manager = TMessagesManager::Current());
  ~TMessagesService() override;

  const char* ClassName() const override { return "TMessagesService"; }

  // "Stopped" → "Starting" once the module and unit services exist; "Starting" → "Started"
  // when the module service is, with the message sources of its modules.
  void Start(bool& wait) override;
  // From "Started": takes the tree item from the device's and is "Stopped".
  void Stop(bool& wait) override;
  void Kill() override { SetState(ssStopped); }
  // For scripts: "MessageCount", "SourceCount", "ReadState" (decimal); "ReadMessages" and
  // "ClearMessages" do that and answer "1", or "0" when they did nothing; "ExportCsv:<path>"
  // or "ExportCsv:<path>|<filter line>" writes the (filtered) messages as CSV and answers the
  // number of rows, raising the export's or the filter's error.
  void GetInfo(const std::string& name, std::string& value, bool& handled) override;

  // Starts a read when idle (and the device has a Talk service); otherwise nothing.
  void ReadMessages();
  // Frees every message, inside an update bracket, when idle; otherwise nothing.
  void ClearMessages();

  int SourceCount() const { return sources_.Count(); }
  // "TMessagesService.SourceAtIndex: Index out of bound." outside 0..count-1.
  TMessageSource& SourceAt(int index) const { return sources_.At(index, ClassName()); }
  int MessageCount() const { return static_cast<int>(messages_.Count()); }
  // "TMessagesService.MsgAtIndex: Index out of bound." outside 0..count-1.
  const TMessage& MessageAt(int index) const;
  const TMessageList& Messages() const { return messages_; }

  // Writes the messages the filter line lets through; answers how many.
  size_t ExportCsv(const std::string& path, const std::string& filterLine) const;

  // Parties told once each time a read ends, with whether it got as far as decoding (a
  // refused exchange, a failed script or an unusable answer end it earlier); a watcher may
  // remove itself while it is told.
  int AddReadEndWatcher(std::function<void(bool decoded)> watcher);
  void RemoveReadEndWatcher(int token) { readEndWatchers_.erase(token); }

  uint8_t ReadState() const { return readState_; }
  uint64_t WrapCount() const { return wrapCount_; }
  const TMessageBufferInfo& Buffer() const { return buffer_; }
  int64_t NewPointer() const { return newPointer_; }
  TServiceProvider& Provider() { return provider_; }
  TModelItem& TreeItem() const { return *treeItem_; }

  // The reader script (storage name); tests and installations with another layout replace it.
  void SetReaderScript(const std::string& name) { readerScript_ = name; }
  const std::string& ReaderScript() const { return readerScript_; }

private:
  void Wake() { signal_.SetSignal(true); }
  void Step(TMxTask& task);
  void SendRequest(uint8_t request);
  void AnswerArrived();
  void StoreAnswer(const std::string& answer);
  void StartScript();
  void ScriptFinished(TScriptTask& task);
  void Decode();
  // Ends a read: idle, the task woken, the bracket closed once, the watchers told.
  void EndRead(bool decoded = false);
  // Ends a read that met `failure`, with an error line.
  void FailRead(const std::exception& failure);
  void ReadSources();

  TTalkClient& talkClient_;
  TMessagesManager* manager_;
  TModelItem* treeItem_ = nullptr;
  TServiceProvider provider_;
  TModuleService* module_ = nullptr;
  TUnitService* unit_ = nullptr;
  TMessageSourceList sources_;
  TMessageList messages_;
  TMxSignal signal_;
  std::unique_ptr<TMxTask> task_;
  uint8_t readState_ = rsIdle;
  bool bracketOpen_ = false;
  uint64_t wrapCount_ = 0;
  TRef<TSLDictionary> scriptResult_;
  int64_t newPointer_ = 0;
  TMessageBufferInfo buffer_;
  std::unique_ptr<TMsgSrvCollection> patterns_;
  TTalkActor* actor_;
  std::unique_ptr<TScriptTask> scriptTask_;
  std::string readerScript_ = kReaderScript;
  std::map<int, std::function<void(bool decoded)>> readEndWatchers_;
  int nextWatcher_ = 0;
};

}  // namespace tolvek
