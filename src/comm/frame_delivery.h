// Frames received on a port thread, handed on from the Talk scheduler: a queue the port thread
// fills and a task that empties it, one frame per slice. The port thread may route a frame
// itself instead, but only while nothing is pending here, so that frames keep their order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tolvek {

class TMxQueue;
class TMxScheduler;
class TMxTask;

class TFrameDelivery {
public:
  // `deliver` gets each frame on the scheduler's thread, in the order the frames were put.
  explicit TFrameDelivery(std::function<void(const std::string& frame)> deliver);
  ~TFrameDelivery();
  TFrameDelivery(const TFrameDelivery&) = delete;
  TFrameDelivery& operator=(const TFrameDelivery&) = delete;

  // Creates the queue; frames put before Start wait in it.
  void Open();
  // Queues one frame; from any thread, after Open.
  void Put(const std::string& frame);
  // Frames put and not yet through `deliver` (read by the thread that puts them).
  uint32_t Pending() const { return pending_.load(std::memory_order_acquire); }
  // Starts the delivery task on `scheduler` (priority 3).
  void Start(TMxScheduler& scheduler);
  // Stops the task first (it may wait on the queue), then frees what is still queued.
  void Close();

private:
  void DeliverNext();

  std::function<void(const std::string&)> deliver_;
  std::atomic<uint32_t> pending_{0};
  // The frame being delivered; kept so that frames are not allocated one by one.
  std::string frame_;
  std::unique_ptr<TMxQueue> queue_;
  std::unique_ptr<TMxTask> task_;
};

}  // namespace tolvek
