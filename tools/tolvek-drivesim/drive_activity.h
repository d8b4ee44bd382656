// Frames the drive sends on its own: recorder events, new messages, controller events, or a
// fixed frame every so often. Each source is an activity of the drive model; the serve loop
// sleeps until the earliest time any activity names and then collects the frames due. All of it
// runs on the serve loop's one thread, between requests, so an activity may look at (and a
// command handler may change) the model without locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvek {

using TSimClock = std::chrono::steady_clock;
using TTalkFrame = std::vector<uint8_t>;

// One source of frames of the drive's own. Activities are owned by the drive model.
class TDriveActivity {
public:
  virtual ~TDriveActivity() = default;
  // When this activity next has a frame to send; none while it has nothing planned.
  virtual std::optional<TSimClock::time_point> NextDue() const = 0;
  // Appends the Talk frames due at `now` (command byte first, no link framing) in sending order
  // and moves past them, so that NextDue() then names a later time or none.
  virtual void TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>& frames) = 0;
};

// The same frame every period, the first one a period after the start. A loop held up for
// several periods sends one frame, not a burst.
class TPeriodicFrame : public TDriveActivity {
public:
  TPeriodicFrame(TTalkFrame frame, std::chrono::milliseconds period, TSimClock::time_point start);
  std::optional<TSimClock::time_point> NextDue() const override { return next_; }
  void TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>& frames) override;

private:
  TTalkFrame frame_;
  std::chrono::milliseconds period_;
  TSimClock::time_point next_;
};

}  // namespace tolvek
