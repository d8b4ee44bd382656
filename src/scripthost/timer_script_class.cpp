// The "Timer" script class.
#include "scripthost/timer_script_class.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/error.h"
#include "platform/text_format.h"
#include "platform/tick_count.h"
#include "script/interp/context_interface.h"

namespace tolvek {

namespace {

enum TMethod : int32_t { mStart, mIsExpired, mTicksToGo };

constexpr std::array<const char*, 3> kMethodNames = {"Start", "IsExpired", "TicksToGo"};

}  // namespace

TTickTimer::TTickTimer() : deadline_(GetTickCount()) {}

void TTickTimer::Start(int64_t milliseconds) {
  // Beyond 2^31 - 1 ms the difference to the deadline could no longer be told from a
  // deadline in the past.
  const int64_t timeout = std::clamp<int64_t>(milliseconds, -std::numeric_limits<int32_t>::max(),
                                              std::numeric_limits<int32_t>::max());
  deadline_ = GetTickCount() + static_cast<uint32_t>(timeout);
}

int32_t TTickTimer::TicksToGo() const { return static_cast<int32_t>(deadline_ - GetTickCount()); }

void* TTimerScriptClass::CreateScriptObject(TContextInterface&) { return new TTickTimer(); }

void TTimerScriptClass::DestroyScriptObject(void* handle) { delete static_cast<TTickTimer*>(handle); }

std::string TTimerScriptClass::GetMethodName(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(kMethodNames.size())) return {};
  return kMethodNames[static_cast<size_t>(index)];
}

void TTimerScriptClass::CallMethod(void* handle, int32_t index, TContextInterface& context) {
  auto& timer = *static_cast<TTickTimer*>(handle);
  switch (index) {
    case mStart: timer.Start(context.PopInt64()); return;
    case mIsExpired: context.PushBoolean(timer.IsExpired()); return;
    case mTicksToGo: context.PushInt64(timer.TicksToGo()); return;
    default: throw EError(StrFormat("TTimerScriptClass.CallMethod: no method %d", index));
  }
}

}  // namespace tolvek
