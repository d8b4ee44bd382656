// An eventfd for a main loop to host, which records how often and on which thread the loop
// served it: the same probe for every main loop.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event.h"
#include "platform/main_loop.h"

namespace tolvek::testing {

struct THostedDescriptor {
  TEventFd Descriptor;
  std::atomic<int> Served{0};
  // Written and read on the loop's thread.
  std::thread::id ServedOn;

  // Hosts the descriptor in `loop`; a second one is refused while it is hosted.
  void HostIn(TMainLoop& loop) {
    ASSERT_TRUE(loop.HostDescriptor(Descriptor.Handle(), [this] {
      Descriptor.ResetEvent();
      ServedOn = std::this_thread::get_id();
      ++Served;
    }));
    EXPECT_FALSE(loop.HostDescriptor(Descriptor.Handle(), [] {})) << "one descriptor at a time";
  }
};

}  // namespace tolvek::testing
