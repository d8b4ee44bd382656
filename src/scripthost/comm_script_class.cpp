// The "Comm" script class.
#include "scripthost/comm_script_class.h"

#include <algorithm>
#include <limits>
#include <string>

#include "comm/comm_port_manager.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

namespace {

// Re-execute values of a wait: armed (and the value the time-out re-runs it with), completed.
constexpr int32_t kStageArmed = 1;
// Both stages are nonzero, so a re-run of WaitForChar or WaitForCount sees GetReexec() != 0 and
// goes to FinishWait; WakeSlice continues a script with this value after a completion, and the
// time-out re-runs it with kStageArmed.
constexpr int32_t kStageCompleted = 2;

}  // namespace

// The task is started before OnComplete is set. Completed only sets wake_, and this task's
// WakeSlice, run on the main scheduler, acts on it.
TCommScriptObject::TCommScriptObject(TCommPortManager& ports) : driver_(ports.NewCommDriver()) {
  task_ = std::make_unique<TMxTask>();
  task_->OnExecute = [this](TMxTask& task) { WakeSlice(task); };
  task_->Start();
  driver_->OnComplete = [this](TCommDriver& driver) { Completed(driver); };
}

// The task goes after the driver, so a completion that is still running can set wake_ only while
// the task exists.
TCommScriptObject::~TCommScriptObject() {
  // A task-end completion may outlive the object: it finds it gone.
  alive_.reset();
  driver_.reset();
  task_.reset();
  waiter_.Forget();
}

// The index is the number CreateBuffer returned. With two buffers, index 2 or -1 throws EError,
// which reaches the script as a host failure rather than a script error.
TStrBuf& TCommScriptObject::BufferAt(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(Buffers.size()))
    throw EError(StrFormat("%s.BufferAt: index (%d) out of bounds (%d)", ClassName(), index, Buffers.size()));
  return *Buffers[static_cast<size_t>(index)];
}

// Runs on the port thread, or at once on the main thread. A completion that arrives when the
// receive is not armed is dropped, because a time-out or a task end has already finished that
// wait. The flag and the count are written together under the lock, so FinishWait reads them as
// one pair.
void TCommScriptObject::Completed(TCommDriver& driver) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!armed_) return;
    completed_ = true;
    received_ = driver.ReceivedCount();
  }
  wake_.SetSignal(true);
}

// Runs on the main scheduler. A script is continued only while the waiter holds one. completed_
// stays set until FinishWait clears it.
void TCommScriptObject::WakeSlice(TMxTask& task) {
  // Cleared first: a completion recorded meanwhile sets it again.
  wake_.SetSignal(false);
  bool completed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    completed = completed_;
  }
  if (completed && waiter_.Waiting()) waiter_.ContinueAtStage(kStageCompleted);
  task.WaitFor(wake_, kMxInfinite);
}

// The flags are reset before the receive starts. A receive that ends inside ReceiveUntil or
// ReceiveCount then passes the armed_ check in Completed and is recorded.
void TCommScriptObject::StartWait(TContextInterface& context, TStrBuf* target, int64_t timeout, bool untilChar,
                                  uint8_t stopChar, int64_t count) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    armed_ = true;
    completed_ = false;
    received_ = 0;
  }
  uint8_t* destination = target ? target->Storage() : nullptr;
  // Without a target, nothing is stored and the capacity is no limit, so only the stop character
  // or the count ends the receive.
  const uint32_t capacity =
      target ? static_cast<uint32_t>(target->Capacity()) : std::numeric_limits<uint32_t>::max();
  try {
    if (untilChar) {
      driver_->ReceiveUntil(destination, stopChar, capacity);
    } else {
      // Negative counts become 0 and counts too large for 32 bits become 4294967295. The buffer's
      // capacity then caps the count: a count of 100 into a 64-byte buffer receives at most 64
      // bytes.
      const auto wanted = static_cast<uint32_t>(std::clamp<int64_t>(count, 0, std::numeric_limits<uint32_t>::max()));
      driver_->ReceiveCount(destination, std::min(wanted, capacity));
    }
  } catch (...) {
    std::lock_guard<std::mutex> guard(lock_);
    armed_ = false;
    throw;
  }
  // A receive that ended at once (a byte was already there, a buffer without room) has only
  // recorded its end: the wake-up that continues the script comes after this step, when the
  // wait below is in place.
  target_ = target;
  Expired = false;
  // A script that ends while it waits (aborted) leaves no receive writing into a buffer that
  // the object, which may live on, could resize.
  context.SetTaskEndCompletion(&lock_, [weak = std::weak_ptr<TCommScriptObject*>(alive_)] {
    if (std::shared_ptr<TCommScriptObject*> self = weak.lock()) (*self)->StopReceive();
  });
  // A time-out re-runs the method with 1, which sends it to FinishWait in the same way a
  // completion does.
  context.SetReexec(kStageArmed);
  // A time-out of 0 or less waits forever. Larger values are capped below the int32 maximum:
  // 3000000000 becomes 2147483646 ms.
  const auto waitTime =
      timeout <= 0 ? TScriptWaiter::kWaitForever
                   : static_cast<int32_t>(std::min<int64_t>(timeout, std::numeric_limits<int32_t>::max() - 1));
  waiter_.Wait(context, waitTime);
}

// Holds the lock, so it cannot interleave with Completed. The driver is told to stop only when a
// receive is still armed.
void TCommScriptObject::StopReceive() {
  std::lock_guard<std::mutex> guard(lock_);
  if (armed_) driver_->ReceiveNone();
  armed_ = false;
  completed_ = false;
  target_ = nullptr;
}

// The wait is ending through the normal path, so the task-end completion is no longer needed.
void TCommScriptObject::FinishWait(TContextInterface& context) {
  context.ClearTaskEndCompletion(&lock_);
  uint32_t received;
  bool completed;
  {
    std::lock_guard<std::mutex> guard(lock_);
    completed = completed_;
    // On a time-out, the driver's current count keeps the bytes that arrived before it, so partial
    // data still lands in the buffer.
    received = completed ? received_ : driver_->ReceivedCount();
    // A time-out ends the receive; a completion that comes after this is not for this wait.
    if (!completed) driver_->ReceiveNone();
    armed_ = false;
    completed_ = false;
  }
  // The received bytes become the buffer's content: after 12 bytes, GetBuffer returns those 12 and
  // BufferCount returns 12.
  if (target_) target_->SetUsed(received);
  target_ = nullptr;
  waiter_.Forget();
  // Set only here and reset by StartWait, so GetExpired reports on the last finished wait.
  Expired = !completed;
  // Reset to 0 so that the method's next call starts a new wait instead of finishing one.
  context.SetReexec(0);
}

// These are the names scripts call and the handlers behind them; the constructor passes the table
// to THostClass.
const TCommScriptClass::TMethod TCommScriptClass::kMethods[] = {
    {"Open", &TCommScriptClass::Open},
    {"Close", &TCommScriptClass::Close},
    {"CreateBuffer", &TCommScriptClass::CreateBuffer},
    {"SetBuffer", &TCommScriptClass::SetBuffer},
    {"GetBuffer", &TCommScriptClass::GetBuffer},
    {"ClearBuffer", &TCommScriptClass::ClearBuffer},
    {"AddToBuffer", &TCommScriptClass::AddToBuffer},
    {"CopyBuffer", &TCommScriptClass::CopyBuffer},
    {"ResizeBuffer", &TCommScriptClass::ResizeBuffer},
    {"BufferCount", &TCommScriptClass::BufferCount},
    {"SendBuffer", &TCommScriptClass::SendBuffer},
    {"SendString", &TCommScriptClass::SendString},
    {"WaitForChar", &TCommScriptClass::WaitForChar},
    {"WaitForCount", &TCommScriptClass::WaitForCount},
    {"WaitForCharSet", &TCommScriptClass::WaitForCharSet},
    {"GetExpired", &TCommScriptClass::GetExpired},
};

TCommScriptClass::TCommScriptClass(TScriptHostSystem& system) : THostClass(kMethods), system_(system) {}

std::unique_ptr<TCommScriptObject> TCommScriptClass::MakeObject(TContextInterface&) {
  return std::make_unique<TCommScriptObject>(system_.CommPortManager());
}

// Operands: the baud rate is on top and the port name below it. Both are dropped before the
// open-port check, so the stack is balanced even when the call raises.
void TCommScriptClass::Open(TSelf& self, TContextInterface& context) {
  const int64_t baudRate = context.Int64At(0);
  const std::string portName = context.StringAt(1);
  context.Drop(2);
  if (self.Driver().IsOpen()) return RaiseScriptError(context, "port is already open");
  try {
    self.Driver().SetBaudRate(static_cast<uint32_t>(baudRate));
    self.Driver().SetPortName(portName);
    self.Driver().OpenPort();
  } catch (const std::exception& e) {
    RaiseScriptError(context, e.what());
  }
}

void TCommScriptClass::Close(TSelf& self, TContextInterface& context) {
  try {
    if (self.Driver().IsOpen()) self.Driver().ClosePort();
  } catch (const std::exception& e) {
    RaiseScriptError(context, e.what());
  }
}

// The capacity comes from the script. The result is the new buffer's index: the third buffer gets
// 2. Nothing removes buffers, so indices stay valid for the object's life.
void TCommScriptClass::CreateBuffer(TSelf& self, TContextInterface& context) {
  self.Buffers.push_back(std::make_unique<TStrBuf>(context.Int64At(0)));
  context.Drop(1);
  context.PushInt64(static_cast<int64_t>(self.Buffers.size()) - 1);
}

void TCommScriptClass::SetBuffer(TSelf& self, TContextInterface& context) {
  // Operands: the text is on top and the buffer index below it; AddToBuffer uses the same order.
  self.BufferAt(context.Int64At(1)).Set(context.StringAt(0));
  context.Drop(2);
}

void TCommScriptClass::GetBuffer(TSelf& self, TContextInterface& context) {
  const std::string text(self.BufferAt(context.Int64At(0)).Used());
  context.Drop(1);
  context.PushString(text);
}

void TCommScriptClass::ClearBuffer(TSelf& self, TContextInterface& context) {
  self.BufferAt(context.Int64At(0)).Clear();
  context.Drop(1);
}

void TCommScriptClass::AddToBuffer(TSelf& self, TContextInterface& context) {
  self.BufferAt(context.Int64At(1)).Add(context.StringAt(0));
  context.Drop(2);
}

// Operands: the count is on top, then the start position, then the buffer index.
void TCommScriptClass::CopyBuffer(TSelf& self, TContextInterface& context) {
  const int64_t count = context.Int64At(0);
  const int64_t from = context.Int64At(1);
  const std::string text = self.BufferAt(context.Int64At(2)).Copy(from, count);
  context.Drop(3);
  context.PushString(text);
}

void TCommScriptClass::ResizeBuffer(TSelf& self, TContextInterface& context) {
  self.BufferAt(context.Int64At(1)).Resize(context.Int64At(0));
  context.Drop(2);
}

void TCommScriptClass::BufferCount(TSelf& self, TContextInterface& context) {
  const auto used = static_cast<int64_t>(self.BufferAt(context.Int64At(0)).UsedCount());
  context.Drop(1);
  context.PushInt64(used);
}

// Only the used bytes are sent, not the whole capacity.
void TCommScriptClass::SendBuffer(TSelf& self, TContextInterface& context) {
  TStrBuf& buffer = self.BufferAt(context.Int64At(0));
  self.Driver().SendBuffer(buffer.Storage(), buffer.UsedCount());
  context.Drop(1);
}

void TCommScriptClass::SendString(TSelf& self, TContextInterface& context) {
  const std::string text = context.StringAt(0);
  self.Driver().SendBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  context.Drop(1);
}

// Operands: the stop string, the time-out in ms, and the buffer index; a negative index receives
// without storing. Only the first character counts: "\r\n" stops at '\r'.
void TCommScriptClass::WaitForChar(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() != 0) return self.FinishWait(context);
  const std::string stop = context.StringAt(0);
  const int64_t timeout = context.Int64At(1);
  const int64_t index = context.Int64At(2);
  TStrBuf* target = index < 0 ? nullptr : &self.BufferAt(index);
  context.Drop(3);
  // Checked after Drop, so the operands are gone whether or not the call raises.
  if (stop.empty()) return RaiseScriptError(context, "WaitForChar: empty stop string");
  self.StartWait(context, target, timeout, true, static_cast<uint8_t>(stop[0]), 0);
}

void TCommScriptClass::WaitForCount(TSelf& self, TContextInterface& context) {
  if (context.GetReexec() != 0) return self.FinishWait(context);
  const int64_t count = context.Int64At(0);
  const int64_t timeout = context.Int64At(1);
  const int64_t index = context.Int64At(2);
  TStrBuf* target = index < 0 ? nullptr : &self.BufferAt(index);
  context.Drop(3);
  self.StartWait(context, target, timeout, false, 0, count);
}

void TCommScriptClass::WaitForCharSet(TSelf&, TContextInterface& context) {
  RaiseScriptError(context, "not yet implemented");
}

void TCommScriptClass::GetExpired(TSelf& self, TContextInterface& context) { context.PushBoolean(self.Expired); }

}  // namespace tolvek
