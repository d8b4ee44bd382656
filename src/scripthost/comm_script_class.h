// "Comm": scripts talk to a serial port directly, with byte buffers they fill, send and receive
// into, and waits for a stop character or a byte count with a time-out.
//
// Threads: the driver's receive completion arrives on the comm port manager's thread (or on the
// main thread when a receive ends at once). Under the object's lock it only records that the
// receive ended and how many bytes it stored, and sets the object's signal; the object's own
// task on the main scheduler wakes on it and continues the waiting script at stage 2. Nothing
// touches a script context from the port thread. A completion recorded before the script's
// wait is armed is kept and ends that wait as a completion, never as a time-out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/comm_driver.h"
#include "kernel/task.h"
#include "kernel/task_control.h"
#include "scripthost/host_class.h"
#include "scripthost/script_waiter.h"
#include "scripthost/str_buf.h"

namespace tolvek {

class TCommPortManager;
class TScriptHostSystem;

class TCommScriptObject {
public:
  // A driver from `ports`; a task of the main scheduler for the completions.
  explicit TCommScriptObject(TCommPortManager& ports);
  // The driver goes first: no completion can come once the rest goes.
  ~TCommScriptObject();
  TCommScriptObject(const TCommScriptObject&) = delete;
  TCommScriptObject& operator=(const TCommScriptObject&) = delete;
  const char* ClassName() const { return "TCommScriptObject"; }

  // The buffer at `index`; "%s.BufferAt: index (%d) out of bounds (%d)".
  TStrBuf& BufferAt(int64_t index);
  // Starts a receive into `target` (none: the bytes are dropped) for the script waiting in
  // `context`, which waits `timeout` ms (0: no time-out) with re-execute value 1.
  void StartWait(TContextInterface& context, TStrBuf* target, int64_t timeout, bool untilChar, uint8_t stopChar,
                 int64_t count);
  // The second run of a wait: after the completion (stage 2) or the time-out (stage 1).
  void FinishWait(TContextInterface& context);

  std::vector<std::unique_ptr<TStrBuf>> Buffers;
  bool Expired = false;
  TCommDriver& Driver() { return *driver_; }

private:
  void Completed(TCommDriver& driver);
  // Ends a receive still armed (the script that waited for it has ended).
  void StopReceive();
  void WakeSlice(TMxTask& task);

  TStrBuf* target_ = nullptr;
  TScriptWaiter waiter_;
  // Guarded by lock_: written by the completion, read by the main thread.
  std::mutex lock_;
  bool armed_ = false;
  bool completed_ = false;
  uint32_t received_ = 0;
  TMxSignal wake_;
  std::shared_ptr<TCommScriptObject*> alive_ = std::make_shared<TCommScriptObject*>(this);
  std::unique_ptr<TMxTask> task_;
  std::unique_ptr<TCommDriver> driver_;
};

// Creation takes no operand. Script errors: "port is already open", the driver's texts of
// "Open" and "Close", "not yet implemented" ("WaitForCharSet"), "WaitForChar: empty stop
// string"; host failures: "TStrBuf.Add: buffer overrun", "TStrBuf: invalid capacity" and the
// buffer index error.
class TCommScriptClass : public THostClass<TCommScriptClass, TCommScriptObject> {
public:
  explicit TCommScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TCommScriptClass"; }

  std::unique_ptr<TCommScriptObject> MakeObject(TContextInterface& context);

private:
  static const TMethod kMethods[];
  using TSelf = TCommScriptObject;
  void Open(TSelf& self, TContextInterface& context);
  void Close(TSelf& self, TContextInterface& context);
  void CreateBuffer(TSelf& self, TContextInterface& context);
  void SetBuffer(TSelf& self, TContextInterface& context);
  void GetBuffer(TSelf& self, TContextInterface& context);
  void ClearBuffer(TSelf& self, TContextInterface& context);
  void AddToBuffer(TSelf& self, TContextInterface& context);
  void CopyBuffer(TSelf& self, TContextInterface& context);
  void ResizeBuffer(TSelf& self, TContextInterface& context);
  void BufferCount(TSelf& self, TContextInterface& context);
  void SendBuffer(TSelf& self, TContextInterface& context);
  void SendString(TSelf& self, TContextInterface& context);
  void WaitForChar(TSelf& self, TContextInterface& context);
  void WaitForCount(TSelf& self, TContextInterface& context);
  void WaitForCharSet(TSelf& self, TContextInterface& context);
  void GetExpired(TSelf& self, TContextInterface& context);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
