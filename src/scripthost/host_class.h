// The base of the program's host script classes and the conventions they share with scripts.
//
// A host class derives from THostClass<Class, Object> and lists its methods once, in a static
// table of {script name, handler} rows in method-index order (see TMethodTableClass); every
// handler reads its operands and pushes its results only through the context interface. The
// helpers below carry the conventions every class follows: script integers used as 32-bit
// drive values, lists handed back as arrays built by "carr".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "script/interp/context_interface.h"
#include "script/script_class.h"

namespace tolvek {

template <class TClass, class TObject>
class THostClass : public TMethodTableClass<TClass, TObject> {
protected:
  using TMethodTableClass<TClass, TObject>::TMethodTableClass;
};

// The top's 64-bit script integer as the 32-bit value the drive takes; the top is popped.
inline uint32_t PopWord(TContextInterface& context) { return static_cast<uint32_t>(context.PopInt64()); }

// Pushes `items` as one array: the elements, their count, then "carr" builds the array.
inline void PushStringArray(TContextInterface& context, std::span<const std::string> items) {
  for (const std::string& item : items) context.PushString(item);
  context.PushInt64(static_cast<int64_t>(items.size()));
  context.CallName("carr");
}

inline void PushInt64Array(TContextInterface& context, std::span<const int64_t> items) {
  for (int64_t item : items) context.PushInt64(item);
  context.PushInt64(static_cast<int64_t>(items.size()));
  context.CallName("carr");
}

}  // namespace tolvek
