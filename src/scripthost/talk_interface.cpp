// Talk interface requests and their completion.
#include "scripthost/talk_interface.h"

#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "devices/talk_service.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {
// The owner name used in the error messages and in the device binding's Get.
constexpr const char* kOwner = "TalkInterface";
}

TTalkInterfaceImplementation::TTalkInterfaceImplementation(TTalkClient& client, TDeviceManager& devices,
                                                           const std::string& deviceName)
    : client_(client) {
  TDevice& device = devices.GetDevice(deviceName);
  // The pointer form of dynamic_cast yields null for a service of another type, which the next
  // line turns into the invalid cast.
  service_ = dynamic_cast<TBasicTalkService*>(&device.GetService("TalkService"));
  if (!service_) throw EInvalidCast();
  // The binding is what LiveService later checks to tell whether the device still exists.
  device_.Bind(devices, device);
  actor_ = client_.GetActor();
  // Every finished request of this actor runs Done; the lambda captures this, so the destructor
  // must replace it before the object goes.
  actor_->OnDone = [this](TTalkActor&) { Done(); };
}

TTalkInterfaceImplementation::~TTalkInterfaceImplementation() {
  // A busy actor would still call OnDone into a destroyed object, so the hook is replaced by one
  // that captures only the client and pools the actor when the answer arrives.
  if (actor_->IsBusy()) {
    // The answer is still on its way: the actor may be pooled only once it has come, or the
    // next owner would receive it.
    TTalkClient* client = &client_;
    actor_->OnDone = [client](TTalkActor& actor) { client->ReturnActor(&actor); };
    return;
  }
  // An idle actor can go back to the pool at once.
  client_.ReturnActor(actor_);
}

void TTalkInterfaceImplementation::SetCompletion(TCompletion completion, uint32_t userValue) {
  completion_ = std::move(completion);
  userValue_ = userValue;
}

// Returns null unless the device is alive and its current "TalkService" is the very object bound
// at construction, so a replaced service is never reached through the stale pointer.
TBasicTalkService* TTalkInterfaceImplementation::LiveService() const {
  if (!device_.Alive()) return nullptr;
  TDevice& device = device_.Get(kOwner, "LiveService");
  if (!device.HasService("TalkService") || &device.GetService("TalkService") != service_) return nullptr;
  return service_;
}

template <class AddRequest>
void TTalkInterfaceImplementation::Request(TPendingKind kind, const char* operation, AddRequest&& addRequest) {
  // Checks come before any state changes, so a rejected call keeps pending_, address_ and data_ as
  // they were.
  if (pending_ != pkNone) throw EError(StrFormat("%s.%s: interface not ready", kOwner, operation));
  TBasicTalkService* service = LiveService();
  if (!service) throw EError(StrFormat("%s.%s: device '%s' was deleted", kOwner, operation, device_.Name()));
  // Clears leftovers of an earlier request, including one whose addRequest threw before pending_
  // was set.
  actor_->Clear();
  addRequest(service->Commands);
  // Set before Execute, so Done, whenever the actor reports, reads the kind of this request.
  pending_ = kind;
  try {
    actor_->Execute();
  } catch (...) {
    // A failed send is undone completely, so the interface accepts the next request.
    pending_ = pkNone;
    actor_->Clear();
    throw;
  }
}

void TTalkInterfaceImplementation::ReadMemory(uint32_t address) {
  Request(pkReadMemory, "ReadMemory", [&](TTalkCommandSet& commands) {
    // address_ and data_ are written only after the checks in Request have passed.
    address_ = address;
    commands.ReadMemory.AddRequest(*actor_, 0, address);
  });
}

void TTalkInterfaceImplementation::WriteMemory(uint32_t address, uint32_t value) {
  Request(pkWriteMemory, "WriteMemory", [&](TTalkCommandSet& commands) {
    address_ = address;
    data_ = value;
    commands.WriteMemory.AddRequest(*actor_, 0, address, value);
  });
}

void TTalkInterfaceImplementation::WriteFlash(uint32_t address, uint32_t value) {
  Request(pkWriteFlash, "WriteFlash", [&](TTalkCommandSet& commands) {
    address_ = address;
    data_ = value;
    commands.WriteFlash.AddRequest(*actor_, 0, address, value);
  });
}

void TTalkInterfaceImplementation::StartProgram(uint32_t address) {
  Request(pkStartProgram, "StartProgram", [&](TTalkCommandSet& commands) {
    address_ = address;
    commands.StartProgram.AddRequest(*actor_, 0, address);
  });
}

void TTalkInterfaceImplementation::StopProgram() {
  Request(pkStopProgram, "StopProgram",
          [&](TTalkCommandSet& commands) { commands.StopProgram.AddRequest(*actor_, 0); });
}

void TTalkInterfaceImplementation::EraseFlash(uint32_t address) {
  Request(pkEraseFlash, "EraseFlash", [&](TTalkCommandSet& commands) {
    address_ = address;
    commands.EraseFlash.AddRequest(*actor_, 0, address);
  });
}

void TTalkInterfaceImplementation::ResetDevice() {
  Request(pkReset, "ResetDevice", [&](TTalkCommandSet& commands) { commands.ResetDevice.AddRequest(*actor_, 0); });
}

void TTalkInterfaceImplementation::LoginDevice(std::string_view text) {
  // A text shorter than 16 characters is sent whole.
  Request(pkLogin, "LoginDevice",
          [&](TTalkCommandSet& commands) { commands.LoginDevice.AddRequest(*actor_, 0, text.substr(0, 16)); });
}

void TTalkInterfaceImplementation::DeviceLogout() {
  Request(pkLogout, "DeviceLogout", [&](TTalkCommandSet& commands) { commands.DeviceLogout.AddRequest(*actor_, 0); });
}

void TTalkInterfaceImplementation::CopyRamToFlash(uint32_t addressA, uint32_t addressB, uint16_t count) {
  Request(pkCopyRamToFlash, "CopyRamToFlash", [&](TTalkCommandSet& commands) {
    // No address_ is recorded here, so GetAddress keeps the previous request's address.
    commands.CopyRamToFlash.AddRequest(*actor_, 0, addressA, addressB, count);
  });
}

void TTalkInterfaceImplementation::ClearInstancePar(uint8_t value) {
  Request(pkClearInstancePar, "ClearInstancePar",
          [&](TTalkCommandSet& commands) { commands.ClearInstancePar.AddRequest(*actor_, 0, value); });
}

void TTalkInterfaceImplementation::ClearInstanceAll(uint8_t value) {
  Request(pkClearInstanceAll, "ClearInstanceAll",
          [&](TTalkCommandSet& commands) { commands.ClearInstanceAll.AddRequest(*actor_, 0, value); });
}

void TTalkInterfaceImplementation::SetInstanceDefPar(uint8_t value) {
  Request(pkSetInstanceDefPar, "SetInstanceDefPar",
          [&](TTalkCommandSet& commands) { commands.SetInstanceDefPar.AddRequest(*actor_, 0, value); });
}

void TTalkInterfaceImplementation::Done() {
  // The kind is saved and pending_ cleared first, so the completion finds the interface ready and
  // may start the next request.
  const uint8_t kind = pending_;
  pending_ = pkNone;
  result_ = actor_->GetStatus();
  // The read's pattern belongs to the Talk service: once the device is gone only the status
  // is left to report.
  if (kind == pkReadMemory && result_ == 0) {
    // A read's value is fetched only on success and only while the service still exists; otherwise
    // data_ keeps its old value.
    if (TBasicTalkService* service = LiveService()) data_ = service->Commands.ReadMemory.GetValue(*actor_);
  }
  // The actor is cleared before the completion runs, so a request started from inside it begins on
  // an empty actor.
  actor_->Clear();
  if (completion_) completion_(userValue_, *this);
}

}  // namespace tolvek
