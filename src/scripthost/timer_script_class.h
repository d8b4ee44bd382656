// "Timer": a millisecond time-out for scripts, counted on the system's wrapping 32-bit tick.
#pragma once

#include <cstdint>
#include <string>

#include "scripthost/host_class.h"

namespace tolvek {

// A deadline on the tick. Deadline and tick are compared by their signed difference, so a
// timer is right across the tick's wrap for time-outs up to 2^31 - 1 ms.
class TTickTimer {
public:
  // A timer not started is due now.
  TTickTimer();
  // Deadline := now + `milliseconds`, the time-out held within the signed 32-bit range.
  void Start(int64_t milliseconds);
  // Whether the tick has passed the deadline.
  bool IsExpired() const { return TicksToGo() < 0; }
  // Deadline - now; negative once expired.
  int32_t TicksToGo() const;

private:
  uint32_t deadline_;
};

// "Start" (milliseconds), "IsExpired" (-> bool), "TicksToGo" (-> int).
class TTimerScriptClass : public THostClass<TTimerScriptClass, TTickTimer> {
public:
  TTimerScriptClass();
  const char* ClassName() const { return "TTimerScriptClass"; }

private:
  static const TMethod kMethods[];
  void Start(TTickTimer& timer, TContextInterface& context);
  void IsExpired(TTickTimer& timer, TContextInterface& context);
  void TicksToGo(TTickTimer& timer, TContextInterface& context);
};

}  // namespace tolvek
