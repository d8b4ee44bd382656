/*
 * Keeps the slot table behind a mutex. Open builds slotCount empty slots, and Attach fills or
 * clears one. Deliver calls a copy of the handler outside the lock, while DeliverDirect calls the
 * direct handler inside it. Transmit only checks the open state and the range and leaves the
 * sending to the descendant's SendFrame.
 */
#include "comm/port_driver.h"

#include "comm/talk_status.h"

namespace tolvek {

TPortDriver::TPortDriver(uint8_t slotCount) : slotCount_(slotCount) {}

TPortDriver::~TPortDriver() = default;

void TPortDriver::Open(TMxScheduler& scheduler, TThreadManager&) {
  if (open_) return;
  scheduler_ = &scheduler;
  std::lock_guard<std::mutex> guard(slotsLock_);
  slots_.assign(slotCount_, TSlot{});
  open_ = true;
}

void TPortDriver::Close() {
  if (!open_) return;
  std::lock_guard<std::mutex> guard(slotsLock_);
  slots_.clear();
  open_ = false;
}

uint8_t TPortDriver::Attach(int slot, TFrameHandler handler, const void* owner, TDirectFrameHandler direct) {
  std::lock_guard<std::mutex> guard(slotsLock_);
  // The size check also covers a closed driver, whose table is empty, so attaching before Open
  // answers out of range.
  if (slot < 0 || slot >= slotCount_ || static_cast<size_t>(slot) >= slots_.size())
    return kTalkSlotOutOfRange;
  TSlot& entry = slots_[static_cast<size_t>(slot)];
  if (!handler) {
    entry = TSlot{};
    return kTalkSuccess;
  }
  // A second attach to a taken slot fails instead of replacing the handler; the slot must first be
  // cleared with an empty handler.
  if (entry.handler) return kTalkSlotTaken;
  entry.handler = std::move(handler);
  entry.direct = std::move(direct);
  entry.owner = owner;
  return kTalkSuccess;
}

uint8_t TPortDriver::Transmit(int slot, const std::string& frame) {
  if (!open_) return kTalkDriverNotOpen;
  if (slot < 0 || slot >= slotCount_) return kTalkSlotOutOfRange;
  // A 300-byte frame goes out as its first 255 bytes; the slot fits uint8_t because it is below
  // slotCount_.
  if (frame.size() > 255) return SendFrame(static_cast<uint8_t>(slot), frame.substr(0, 255));
  return SendFrame(static_cast<uint8_t>(slot), frame);
}

void TPortDriver::Deliver(int slot, const std::string& frame) {
  TFrameHandler handler;
  {
    std::lock_guard<std::mutex> guard(slotsLock_);
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return;
    // A copy, called outside the lock: the handler may detach itself.
    handler = slots_[static_cast<size_t>(slot)].handler;
  }
  if (handler) handler(frame);
}

bool TPortDriver::DeliverDirect(int slot, const std::string& frame) {
  std::lock_guard<std::mutex> guard(slotsLock_);
  if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return false;
  const TDirectFrameHandler& direct = slots_[static_cast<size_t>(slot)].direct;
  return direct && direct(frame);
}

}  // namespace tolvek
