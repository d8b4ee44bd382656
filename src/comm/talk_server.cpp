/*
 * Builds the Talk server's queues, control task and actors, and keeps the port drivers in a vector
 * sorted by name without regard to case, so lookups walk it under portsLock_ and indices follow
 * that order. Each slice of the control task handles at most one control message. It dispatches
 * the command to OpenDevice or CloseDevice, turns their exceptions into an "ERROR" answer and
 * sends the answer back to the sender through the control queue. A port's driver is opened by the
 * first device placed on it.
 */
#include "comm/talk_server.h"

#include "comm/port_driver.h"
#include "comm/server_actor.h"
#include "comm/talk_hex.h"
#include "kernel/message.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"

namespace tolvek {

// The request queue logs on before the control queue, and that order is what gives them nodes 0
// and 1. The control task gets its handler before it starts.
TTalkServer::TTalkServer() : threadManager_(TThreadManager::THosted{}), scheduler_("TalkScheduler", threadManager_) {
  // The caption of what the port callbacks fail with; the manager has no thread of its own.
  threadManager_.SetName("TalkServer");
  requestQueue_.LogOn();
  controlQueue_.LogOn();
  if (TDebugLog* log = DebugLog()) log->EnableChannel(1);
  controlTask_ = std::make_unique<TMxTask>(scheduler_);
  controlTask_->OnExecute = [this](TMxTask& task) { ControlSlice(task); };
  controlTask_->Start();
  for (int i = 0; i < kActorCount; ++i) actors_.push_back(std::make_unique<TServerActor>(*this));
}

// The scheduler's thread stops first, so no task runs while devices, actors and the control task
// are destroyed. The ports are closed only after the devices holding their drivers are gone.
TTalkServer::~TTalkServer() {
  scheduler_.StopThread();
  devices_.Clear();
  actors_.clear();
  controlTask_.reset();
  std::lock_guard<std::mutex> guard(portsLock_);
  for (auto& port : ports_) port.second->Close();
}

bool TTalkServer::RegisterPort(const std::string& name, std::unique_ptr<TPortDriver> driver) {
  std::lock_guard<std::mutex> guard(portsLock_);
  TPortNameLess less;
  auto at = ports_.begin();
  while (at != ports_.end() && less(at->first, name)) ++at;
  if (at != ports_.end() && !less(name, at->first)) return false;
  ports_.insert(at, {name, std::move(driver)});
  return true;
}

bool TTalkServer::SetPortBaudRate(const std::string& name, uint32_t baudRate) {
  // FindPort takes portsLock_ itself, so it must not be held here: std::mutex is not recursive.
  TPortDriver* driver = FindPort(name);
  if (!driver) return false;
  driver->SetBaudRate(baudRate);
  return true;
}

int TTalkServer::PortCount() const {
  std::lock_guard<std::mutex> guard(portsLock_);
  return static_cast<int>(ports_.size());
}

std::string TTalkServer::PortName(int index) const {
  std::lock_guard<std::mutex> guard(portsLock_);
  if (index < 0 || index >= static_cast<int>(ports_.size())) return "";
  return ports_[static_cast<size_t>(index)].first;
}

TPortDriver* TTalkServer::FindPort(const std::string& name) const {
  std::lock_guard<std::mutex> guard(portsLock_);
  TPortNameLess less;
  for (const auto& port : ports_)
    if (!less(port.first, name) && !less(name, port.first)) return port.second.get();
  return nullptr;
}

void TTalkServer::SetAnswerTimeouts(int32_t answerMs, int32_t inProgressMs) {
  answerTimeoutMs_.store(answerMs, std::memory_order_relaxed);
  inProgressTimeoutMs_.store(inProgressMs, std::memory_order_relaxed);
}

int TTalkServer::OpenDevice(const std::string& portSpec, uint16_t clientNode, uint8_t kind,
                            uint8_t clientDomain) {
  if (devices_.FindByName(portSpec))
    throw EError(StrFormat("TalkServer: port %s is occupied", portSpec));
  // A spec "COM3:2" names slot 2 of port COM3, and a spec without a colon means slot 0. The
  // occupied check above compares whole specs.
  std::string portName = portSpec;
  int64_t index = 0;
  if (size_t colon = portSpec.find(':'); colon != std::string::npos) {
    portName = portSpec.substr(0, colon);
    index = ParseInt(portSpec.substr(colon + 1));
  }
  TPortDriver* driver = FindPort(portName);
  if (!driver) throw EError(StrFormat("TalkServer: port %s is unknown", portSpec));
  if (index < 0 || index >= driver->SlotCount())
    throw EError(StrFormat("TalkServer: index %d at port '%s' is out of range", index, portName));
  // The driver is opened lazily, on the Talk scheduler and its thread manager.
  if (!driver->IsOpen()) {
    driver->Open(scheduler_, threadManager_);
    if (!driver->IsOpen()) throw EError(StrFormat("TalkServer: couldn't open port '%s'", portName));
  }
  auto device = std::make_unique<TTalkDevice>(portSpec, devices_.Count(), driver,
                                              static_cast<int>(index), requestQueue_);
  TTalkDevice* opened = device.get();
  int number = devices_.Add(std::move(device));
  opened->SetClient(clientNode, clientDomain, kind);
  opened->SubscribeDebugLog();
  return number;
}

void TTalkServer::CloseDevice(int number) {
  if (!devices_.Remove(number)) throw EError("TalkServer.CloseDevice: device doesn't exist");
}

void TTalkServer::ControlSlice(TMxTask& task) {
  if (TMxMessage* request = controlQueue_.GetMessage()) {
    reader_.SetMessage(request);
    std::string command = reader_.GetCommand();
    if (command.empty()) {
      // Nothing to answer to: a body without a command cannot name one in its answer.
      DebugWarning("TalkServer: control message without a command dropped");
      reader_.ReleaseMessage();
    } else {
      writer_.NewMessage();
      SetReplyTo(*writer_.Message(), *request);
      writer_.PutCommand(command);
      std::string result, detail;
      try {
        if (command == "OpenDevice") {
          std::string portSpec = reader_.GetParameter();
          // The kind is read as hex and falls back to 0 when it is missing or unreadable. The
          // device number in the answer is decimal.
          uint8_t kind = static_cast<uint8_t>(ParseTalkHex(reader_.GetParameter()).value_or(0));
          detail = FormatInt(OpenDevice(portSpec, request->SenderNode, kind, request->SenderDomain));
        } else if (command == "CloseDevice") {
          std::optional<uint32_t> number = ParseTalkHex(reader_.GetParameter());
          // An unreadable number, or one above 0x7FFFFFFF, is passed as -1 instead of wrapping
          // into a negative int.
          CloseDevice(number && *number <= 0x7FFFFFFF ? static_cast<int>(*number) : -1);
        } else {
          throw EError("unknown command");
        }
        result = "OK";
      } catch (const std::exception& e) {
        result = "ERROR";
        detail = e.what();
        if (detail.empty()) detail = "?";
      }
      writer_.PutParameter(result);
      // The answer is the command, then "OK" or "ERROR", then the device number or error text when
      // there is one.
      if (!detail.empty()) writer_.PutParameter(detail);
      reader_.ReleaseMessage();
      try {
        controlQueue_.SendMessage(writer_.Message());
      } catch (const std::exception& e) {
        DebugWarning(StrFormat("TalkServer: answer to %s not delivered: %s", command, e.what()));
      }
    }
  }
  // Sleeps until the control queue has a message.
  task.WaitFor(controlQueue_, kMxInfinite);
}

}  // namespace tolvek
