// The small bit stack on which visibility equations are evaluated: 32 slots, of which at most
// 31 can be held, because a push counts the bit first and then refuses a full count.
//
// Failures: "TBitStack.Push: stack overflow", "TBitStack.Pop: stack underflow".
#pragma once

#include <cstdint>

namespace tolvek {

class TBitStack {
public:
  static constexpr int kSlots = 32;

  const char* ClassName() const { return "TBitStack"; }

  void Push(bool bit);
  bool Pop();
  void Clear() { count_ = 0; }
  int Count() const { return count_; }

private:
  bool slots_[kSlots] = {};
  int count_ = 0;
};

}  // namespace tolvek
