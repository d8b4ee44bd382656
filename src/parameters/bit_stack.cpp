// The bit stack of the visibility equations.
#include "parameters/bit_stack.h"

#include <string>

#include "platform/error.h"

namespace tolvek {

void TBitStack::Push(bool bit) {
  // The slot is written before the count is checked: the 32nd push is refused with its bit
  // already stored, so the stack holds 31 bits at most.
  slots_[count_] = bit;
  ++count_;
  if (count_ >= kSlots) {
    --count_;
    throw EError(std::string(ClassName()) + ".Push: stack overflow");
  }
}

bool TBitStack::Pop() {
  if (count_ == 0) throw EError(std::string(ClassName()) + ".Pop: stack underflow");
  return slots_[--count_];
}

}  // namespace tolvek
