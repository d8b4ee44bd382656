// The periodic frame of the drive's own.
#include "drive_activity.h"

#include "platform/error.h"

namespace tolvek {

TPeriodicFrame::TPeriodicFrame(TTalkFrame frame, std::chrono::milliseconds period,
                               TSimClock::time_point start)
    : frame_(std::move(frame)), period_(period), next_(start + period) {
  // A zero period would make the frame due for ever and spin the serve loop.
  if (period_.count() <= 0) throw EError("a periodic frame needs a period of at least 1 ms");
}

void TPeriodicFrame::TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>& frames) {
  if (now < next_) return;
  frames.push_back(frame_);
  while (next_ <= now) next_ += period_;
}

}  // namespace tolvek
