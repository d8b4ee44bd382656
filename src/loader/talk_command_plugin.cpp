// Single Talk commands through the loader. A refused command is not a plug-in error: the
// record's status tells the client, which decides.
#include "loader/talk_command_plugin.h"

#include <algorithm>

#include "comm/talk_actor.h"
#include "comm/talk_client.h"
#include "comm/talk_command_set.h"
#include "comm/talk_link.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// The parameter the start-program request carries with its address.
constexpr uint32_t kStartParameter = 1;

}  // namespace

// Runs one Talk command per PutData on an actor taken from the client's pool when the plug-in is
// built. PutData queues the request matching the record's Type from the link's standard command
// set and starts the actor. The actor's OnDone hook lands in ActorDone, which copies the status
// and any read result into the record, then closes and calls the owner. busy_ covers the time
// between Execute and the answer; Close and PutData throw while it is set, so the owner must wait
// for the callback before sending the next command.
TTalkCommandPlugin::TTalkCommandPlugin(std::string name, TTalkLink& service, TTalkClient& client)
    : TLoaderPlugin(std::move(name)), service_(service), client_(client), actor_(client.GetActor()) {
  actor_->OnDone = [this](TTalkActor&) { ActorDone(); };
}

TTalkCommandPlugin::~TTalkCommandPlugin() {
  // The hook is cleared first so that an answer arriving after destruction cannot call into this
  // object.
  actor_->OnDone = nullptr;
  // A busy actor cannot be cleared; its answer still arrives and is dropped with it.
  if (!actor_->IsBusy()) client_.ReturnActor(actor_);
}

void TTalkCommandPlugin::Close(bool) {
  if (busy_) throw EError(StrFormat("%s.Close: plugin state error", ClassName()));
  open_ = false;
  record_ = nullptr;
  CallOwner();
}

void TTalkCommandPlugin::PutData(uint32_t, void* data, bool, uint32_t) {
  if (busy_ || !open_) throw EError(StrFormat("%s.PutData: plugin state error", ClassName()));
  TTalkCommandSet* commands = service_.StandardCommands();
  if (!commands) throw EError(StrFormat("%s.PutData: %s has no standard command set", ClassName(), service_.ClassName()));
  record_ = static_cast<TTalkCommandRecord*>(data);
  TTalkCommandRecord& r = *record_;
  actor_->Clear();
  switch (r.Type) {
    case tcStopProgram: commands->StopProgram.AddRequest(*actor_, 0); break;
    case tcStartProgram: commands->StartProgram.AddRequest(*actor_, kStartParameter, r.Address); break;
    case tcEraseFlash: commands->EraseFlash.AddRequest(*actor_, 0, r.Address); break;
    case tcReadMemory: commands->ReadMemory.AddRequest(*actor_, 0, r.Address); break;
    case tcWriteMemory: commands->WriteMemory.AddRequest(*actor_, 0, r.Address, r.Value); break;
    case tcWriteFlash: commands->WriteFlash.AddRequest(*actor_, 0, r.Address, r.Value); break;
    case tcReadString:
      // ReadString carries its length in one byte, so a TextLength of 300 asks for only 255 bytes.
      commands->ReadString.AddRequest(*actor_, 0, r.Address, static_cast<uint8_t>(std::min<uint32_t>(r.TextLength, 255)));
      break;
    case tcWriteString: commands->WriteString.AddRequest(*actor_, 0, r.Address, r.Text, r.TextLength); break;
    default:
      // record_ was already set above; Close clears it again before calling the owner.
      SetError("unknown command");
      Close(true);
      return;
  }
  busy_ = true;
  actor_->Execute();
}

void TTalkCommandPlugin::ActorDone() {
  // This is cleared before Close, which would otherwise throw the state error.
  busy_ = false;
  // After Cancel, record_ is null, so the answer is dropped but the plug-in still closes and calls
  // the owner.
  if (record_) {
    TTalkCommandRecord& r = *record_;
    TTalkCommandSet* commands = service_.StandardCommands();
    actor_->Reset();
    r.Status = actor_->GetStatus();
    // Read results are copied only on status 0; on any other status, Value and Text keep what the
    // caller put in.
    if (r.Status == 0 && commands) {
      if (r.Type == tcReadMemory) r.Value = commands->ReadMemory.GetValue(*actor_);
      if (r.Type == tcReadString) r.Text = commands->ReadString.GetBlock(*actor_);
    }
  }
  Close(false);
}

}  // namespace tolvek
