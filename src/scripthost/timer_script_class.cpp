// The "Timer" script class.
#include "scripthost/timer_script_class.h"

#include <algorithm>
#include <limits>

#include "platform/tick_count.h"
#include "script/interp/context_interface.h"

namespace tolvek {

// The deadline starts at the current tick: TicksToGo is 0, and IsExpired stays false until the
// tick moves on.
TTickTimer::TTickTimer() : deadline_(GetTickCount()) {}

void TTickTimer::Start(int64_t milliseconds) {
  // Beyond 2^31 - 1 ms the difference to the deadline could no longer be told from a
  // deadline in the past.
  const int64_t timeout = std::clamp<int64_t>(milliseconds, -std::numeric_limits<int32_t>::max(),
                                              std::numeric_limits<int32_t>::max());
  // The cast to uint32_t and the unsigned add wrap modulo 2^32: a time-out of -5 adds 0xFFFFFFFB,
  // which moves the deadline 5 back.
  deadline_ = GetTickCount() + static_cast<uint32_t>(timeout);
}

// The unsigned difference read as signed survives the wrap: deadline 3 and tick 0xFFFFFFFE give 5.
int32_t TTickTimer::TicksToGo() const { return static_cast<int32_t>(deadline_ - GetTickCount()); }

const TTimerScriptClass::TMethod TTimerScriptClass::kMethods[] = {
    {"Start", &TTimerScriptClass::Start},
    {"IsExpired", &TTimerScriptClass::IsExpired},
    {"TicksToGo", &TTimerScriptClass::TicksToGo},
};

TTimerScriptClass::TTimerScriptClass() : THostClass(kMethods) {}

// The popped millisecond count is clamped inside TTickTimer::Start.
void TTimerScriptClass::Start(TTickTimer& timer, TContextInterface& context) { timer.Start(context.PopInt64()); }

void TTimerScriptClass::IsExpired(TTickTimer& timer, TContextInterface& context) {
  context.PushBoolean(timer.IsExpired());
}

void TTimerScriptClass::TicksToGo(TTickTimer& timer, TContextInterface& context) {
  context.PushInt64(timer.TicksToGo());
}

}  // namespace tolvek
