// The Talk service's login, close and unsolicited-frame handling.
#include "devices/talk_service.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include "comm/talk_client.h"
#include "comm/talk_hex.h"
#include "comm/talk_status.h"
#include "devices/device.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "platform/tick_count.h"
#include "platform/user_interface.h"

namespace tolvek {

namespace {

// A process-wide setting. Init reads it to choose ServerDomain, so it affects only services
// initialised after it is set.
std::atomic<bool> networkClient{false};

}  // namespace

// Detaching on destruction leaves the service without a pointer to a listener that is gone.
TTalkListener::~TTalkListener() { Detach(); }

// Detaching first means that attaching again, even to the same service, does not trip
// AddListener's duplicate check.
void TTalkListener::Attach(TTalkService& service) {
  Detach();
  service.AddListener(*this);
}

// After the service's destructor has cleared service_, this does nothing.
void TTalkListener::Detach() {
  if (service_) service_->RemoveListener(*this);
}

void TTalkService::SetNetworkClient(bool client) { networkClient.store(client); }
bool TTalkService::NetworkClient() { return networkClient.load(); }

// Two tasks share the service: the answer task takes each incoming message from the queue, and the
// login task runs the login state machine in LoginStep.
TTalkService::TTalkService(TDevice& device, TSLDictionary* profile) : TDeviceService(device, profile) {
  queue_.LogOn();
  answerTask_ = std::make_unique<TMxTask>();
  answerTask_->OnExecute = [this](TMxTask& task) { AnswerSlice(task); };
  answerTask_->Start();
  loginTask_ = std::make_unique<TMxTask>();
  loginTask_->OnExecute = [this](TMxTask& task) { LoginSlice(task); };
  loginTask_->Start();
}

// The tasks go first so that no slice runs during destruction. Clearing each listener's service_
// makes its later Detach a no-op instead of a call into a destroyed service.
TTalkService::~TTalkService() {
  loginTask_.reset();
  answerTask_.reset();
  for (TTalkListener* listener : listeners_) listener->service_ = nullptr;
  listeners_.clear();
  queue_.LogOff();
}

void TTalkService::Init() {
  TDeviceService::Init();
  portSpec_ = Device().GetDeviceVar("PortName");
  loginData_ = Device().GetDeviceVar("LoginData");
  RequestNode = 0;
  ControlNode = RequestNode + 1;
  // With ServerDomain 0, AwaitingNetworkServer is always false, so logins never time out here.
  ServerDomain = NetworkClient() ? kNetworkClientDomain : 0;
}

// Online devices go through open and login, staying "Starting" with wait until LoginStep reaches
// "Started". Other devices are started at once and the login machine stays idle.
void TTalkService::Start(bool& wait) {
  if (State() != ssStopped) return;
  if (Device().DeviceType() == dtOnline) {
    SetState(ssStarting);
    wait = true;
    loginState_ = lsOpen;
  } else {
    SetState(ssStarted);
    loginState_ = lsIdle;
  }
  WakeLogin();
}

// Stopping is allowed from "Error" too, so a failed device can be closed. The service becomes
// "Stopped" once lsClose and lsClosing have run.
void TTalkService::Stop(bool& wait) {
  if (State() != ssStarted && State() != ssError) return;
  SetState(ssStopping);
  wait = true;
  loginState_ = lsClose;
  WakeLogin();
}

void TTalkService::Kill() { throw EError("kill not implemented"); }

// Both values are decimal. Other names go to the base class.
void TTalkService::GetInfo(const std::string& name, std::string& value, bool& handled) {
  if (name == "FlashBaseAddr") {
    value = std::to_string(Link.FlashBase);
    handled = true;
  } else if (name == "DeviceType") {
    value = std::to_string(Link.DeviceType());
    handled = true;
  } else {
    TDeviceService::GetInfo(name, value, handled);
  }
}

void TTalkService::AddListener(TTalkListener& listener) {
  if (std::find(listeners_.begin(), listeners_.end(), &listener) != listeners_.end())
    throw EError("TTalkService.AddListener: listener already in list");
  listeners_.push_back(&listener);
  listener.service_ = this;
}

void TTalkService::RemoveListener(TTalkListener& listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), &listener);
  if (it == listeners_.end()) throw EError("TTalkService.RemoveListener: listener not in list");
  listeners_.erase(it);
  listener.service_ = nullptr;
}

// Kind 1 is used for opening and kind 2 for closing. HandleAnswer matches the answer by that kind.
// Each send restarts the network answer deadline.
void TTalkService::SendControl(uint8_t kind, const char* command, const std::string& parameter1,
                               const std::string& parameter2) {
  TMxMessage* message = writer_.NewMessage();
  writer_.PutCommand(command);
  writer_.PutParameter(parameter1);
  if (!parameter2.empty()) writer_.PutParameter(parameter2);
  message->SetReceiver(ControlNode, ServerDomain, kind);
  queue_.SendMessage(message);
  serverDeadline_ = GetTickCount() + kNetworkAnswerMs;
}

// The login request goes to RequestNode with kind 3, which HandleAnswer expects for the login
// answer.
void TTalkService::SendLoginRequest() {
  TMxMessage* message = writer_.NewMessage();
  writer_.PutCommand(TalkHex(TTalkClient::kLoginRequestId));
  writer_.PutParameter(TalkHex(DeviceNumber));
  writer_.PutParameter("1");
  writer_.PutParameter("1");
  message->SetReceiver(RequestNode, ServerDomain, 3);
  queue_.SendMessage(message);
  serverDeadline_ = GetTickCount() + kNetworkAnswerMs;
}

// Only a network connection waits with a deadline, and only while a sent request has no result
// yet.
bool TTalkService::AwaitingNetworkServer() const {
  return ServerDomain != 0 && loginResult_ == lrNone &&
         (loginState_ == lsOpening || loginState_ == lsLoggingIn || loginState_ == lsClosing);
}

// Example: with a deadline of 5000 and a tick count of 4200, the wait is 800. Once past the
// deadline it is 0, and LoginSlice then records the time-out failure.
int32_t TTalkService::NetworkServerWait() const {
  if (!AwaitingNetworkServer()) return kMxInfinite;
  const int32_t left = static_cast<int32_t>(serverDeadline_ - GetTickCount());
  return left > 0 ? left : 0;
}

// The failure is only recorded here. The lsFailed step reports it.
void TTalkService::Fail(const std::string& text) {
  errorText_ = text;
  loginResult_ = lrFailure;
}

// Returns true when the next state should run at once. LoginSlice turns that into a set signal.
// The waiting states return false until HandleAnswer stores a result and wakes the task.
bool TTalkService::LoginStep() {
  switch (loginState_) {
    case lsIdle:
      return false;
    case lsOpen:
      DeviceOpened = false;
      Online = false;
      loginResult_ = lrNone;
      loginState_ = lsOpening;
      try {
        // An empty port specification is sent as "-".
        SendControl(1, "OpenDevice", portSpec_.empty() ? "-" : portSpec_, TalkHex(kUnsolicitedKind));
      } catch (const std::exception& failure) {
        Fail(failure.what());
        loginState_ = lsFailed;
        return true;
      }
      return false;
    case lsOpening:
      if (loginResult_ == lrNone) return false;
      if (loginResult_ == lrFailure) {
        loginState_ = lsFailed;
        return true;
      }
      DeviceOpened = true;
      loginState_ = lsLogin;
      return true;
    case lsLogin:
      // With LoginData, the link parameters come from that text and no login request is sent to
      // the drive.
      if (!loginData_.empty()) {
        TTalkLinkParameters parameters;
        if (!ParseLoginData(loginData_, parameters)) {
          Fail(StrFormat("%s: invalid LoginData '%s'", ClassName(), loginData_));
          loginState_ = lsFailed;
          return true;
        }
        Link = parameters;
        Online = true;
        loginState_ = lsIdle;
        SetState(ssStarted);
        return false;
      }
      loginResult_ = lrNone;
      loginState_ = lsLoggingIn;
      try {
        SendLoginRequest();
      } catch (const std::exception& failure) {
        Fail(failure.what());
        loginState_ = lsFailed;
        return true;
      }
      return false;
    case lsLoggingIn:
      if (loginResult_ == lrNone) return false;
      if (loginResult_ == lrFailure) {
        loginState_ = lsFailed;
        return true;
      }
      loginState_ = lsIdle;
      SetState(ssStarted);
      return false;
    case lsClose:
      loginResult_ = lrNone;
      loginState_ = lsClosing;
      Online = false;
      // Online is already false at this point, so a device that was never opened goes straight to
      // "Stopped".
      if (!DeviceOpened) {
        // Nothing was opened (an offline device, or a failed open): nothing to close.
        loginState_ = lsIdle;
        SetState(ssStopped);
        return false;
      }
      try {
        SendControl(2, "CloseDevice", TalkHex(DeviceNumber), "");
      } catch (const std::exception& failure) {
        Fail(failure.what());
        DeviceOpened = false;
        loginState_ = lsFailed;
        return true;
      }
      return false;
    case lsClosing:
      if (loginResult_ == lrNone) return false;
      // The server keeps no device it refused to close: asking again would only repeat the
      // failure for ever.
      DeviceOpened = false;
      if (loginResult_ == lrFailure) {
        loginState_ = lsFailed;
        return true;
      }
      loginState_ = lsIdle;
      SetState(ssStopped);
      return false;
    // The failure is reported in the debug log and to the user, and the state becomes "Error". If
    // a device is open, the close runs at once: a failed login then ends in "Stopped" once the
    // close succeeds, and in "Error" again if the close fails.
    case lsFailed:
      Online = false;
      SetState(ssError);
      DebugError(errorText_);
      UserInterface().ShowError(errorText_);
      loginState_ = DeviceOpened ? lsClose : lsIdle;
      return DeviceOpened;
  }
  return false;
}

void TTalkService::LoginSlice(TMxTask& task) {
  bool more = false;
  try {
    // Through the network an answer can be lost with the connection; the login then fails
    // as a drive that does not answer does.
    if (AwaitingNetworkServer() && NetworkServerWait() == 0)
      Fail(StrFormat("Device login error: %.2X (no answer from the Talk server through the network)", kTalkTimeout));
    more = LoginStep();
  } catch (const std::exception& failure) {
    DebugError(failure.what());
  }
  // The next state runs at once also when this slice was woken by a time-out.
  loginSignal_.SetSignal(more);
  // The wait lasts until the next wake, or until the network deadline when one is running.
  task.WaitFor(loginSignal_, NetworkServerWait());
}

// The frame's first byte selects the listeners whose Command equals it.
void TTalkService::Deliver(const std::string& frame) {
  if (frame.empty()) return;
  const uint8_t command = static_cast<uint8_t>(frame[0]);
  // A callback may detach listeners: each is looked up again before it is called.
  const std::vector<TTalkListener*> listeners = listeners_;
  for (TTalkListener* listener : listeners) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    if (listener->Command != command || !listener->Callback) continue;
    try {
      listener->Callback(frame, listener->UserValue);
    } catch (const std::exception& failure) {
      DebugError(failure.what());
    }
  }
}

// Once the reader takes the message, the local pointer is cleared, so the guard releases it
// through the reader instead of freeing it.
void TTalkService::HandleAnswer(TMxMessage* message) {
  // Whoever holds the message at the end frees it, also when handling fails.
  struct TRelease {
    TMxMessage*& message;
    TMessageReader& reader;
    ~TRelease() {
      if (message) FreeMessage(message);
      else reader.ReleaseMessage();
    }
  } release{message, reader_};
  switch (message->Kind) {
    case 1:
    case 2: {
      const bool open = message->Kind == 1;
      // An answer that does not match the current state, for instance one arriving after a
      // time-out, is dropped and freed.
      if (loginState_ != (open ? lsOpening : lsClosing)) break;
      reader_.SetMessage(message);
      message = nullptr;
      reader_.GetCommand();
      // On "OK" the open answer carries the device number in decimal, and the whole text must
      // parse. "12" is accepted; "12a" and an empty text fail the login.
      if (reader_.GetParameter() == "OK") {
        if (open) {
          const std::string number = reader_.GetParameter();
          uint32_t value = 0;
          auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
          if (error != std::errc() || end != number.data() + number.size()) {
            Fail(StrFormat("%s: invalid device number '%s'", ClassName(), number));
            WakeLogin();
            break;
          }
          DeviceNumber = value;
        }
        loginResult_ = lrSuccess;
      } else {
        // Without "OK", the next parameter is taken as the failure text.
        Fail(reader_.GetParameter());
      }
      WakeLogin();
      break;
    }
    case 3: {
      if (loginState_ != lsLoggingIn) break;
      reader_.SetMessage(message);
      message = nullptr;
      reader_.GetCommand();
      const std::optional<uint32_t> status = ParseTalkHex(reader_.GetParameter());
      std::string frame;
      // The answer is complete only with status 0, a length, and that many byte parameters each up
      // to 0xFF. A length of 3 needs three byte parameters, and one that does not parse makes the
      // answer incomplete.
      bool complete = status && *status == 0;
      if (complete) {
        const std::optional<uint32_t> length = ParseTalkHex(reader_.GetParameter());
        complete = length.has_value();
        for (uint32_t i = 0; complete && i < *length; ++i) {
          const std::optional<uint32_t> byte = ParseTalkHex(reader_.GetParameter());
          if (!byte || *byte > 0xFF) complete = false;
          else frame.push_back(static_cast<char>(*byte));
        }
      }
      TTalkLinkParameters parameters;
      if (complete && ParseLoginAnswer(frame, parameters)) {
        Link = parameters;
        Online = true;
        loginResult_ = lrSuccess;
      } else {
        // A nonzero status is reported as its own code. An unparsable status, or status 0 with a
        // bad frame, is reported as kTalkAnswerRefused.
        const uint32_t code = status && *status != 0 ? *status : kTalkAnswerRefused;
        Fail(StrFormat("Device login error: %.2X", code));
        DebugInfo("Error in TalkService.Work");
      }
      WakeLogin();
      break;
    }
    // Unsolicited frames are delivered in any login state.
    case kUnsolicitedKind:
      Deliver(message->AsString());
      break;
    default:
      break;
  }
}

// Each slice handles at most one message, then waits on the queue for the next.
void TTalkService::AnswerSlice(TMxTask& task) {
  if (TMxMessage* message = queue_.GetMessage()) {
    try {
      HandleAnswer(message);
    } catch (const std::exception& failure) {
      DebugError(failure.what());
    }
  }
  task.WaitFor(queue_, kMxInfinite);
}

}  // namespace tolvek
