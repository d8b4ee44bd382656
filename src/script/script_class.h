// The interface host code implements to make a kind of object callable from scripts, and the
// base that builds such a class from one table of methods.
//
// A class built on TMethodTableClass lists its methods once, as rows of {name, handler}; the
// row's position is the method index scripts are bound to, so the table is the only list of
// names there is. A new method is one row and one handler. The base answers the names, runs
// the handler of an index on the object behind a handle, and makes and frees the objects.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

class TContextInterface;

// A scriptable host class: it makes and frees host objects and runs their methods on a
// script's operand stack.
class TScriptClass {
public:
  virtual ~TScriptClass() = default;
  // Makes a new host object (it may take constructor arguments from the operand stack).
  virtual void* CreateScriptObject(TContextInterface& context) = 0;
  // Frees a host object made by CreateScriptObject.
  virtual void DestroyScriptObject(void* handle) = 0;
  // Runs method `index` of the host object on the operand stack.
  virtual void CallMethod(void* handle, int32_t index, TContextInterface& context) = 0;
  // Name of method `index`; an empty name ends the list.
  virtual std::string GetMethodName(int32_t index) = 0;
};

// A script class whose objects are `TObject`s and whose methods are the rows of a table of
// member handlers of `TClass` (the class deriving from this base).
//
// `TClass` provides `const char* ClassName() const` for its failure texts. It may hide
// `std::unique_ptr<TObject> MakeObject(TContextInterface&)` to take constructor operands or
// to hand the object what it needs; the default makes a `TObject` from nothing.
template <class TClass, class TObject>
class TMethodTableClass : public TScriptClass {
public:
  using THandler = void (TClass::*)(TObject& self, TContextInterface& context);
  // One method: its script name and what runs it.
  struct TMethod {
    const char* Name;
    THandler Handler;
  };

  void* CreateScriptObject(TContextInterface& context) final {
    return static_cast<TClass*>(this)->MakeObject(context).release();
  }
  void DestroyScriptObject(void* handle) final { delete static_cast<TObject*>(handle); }
  // An index beyond the table fails "%s.CallMethod: no method %d".
  void CallMethod(void* handle, int32_t index, TContextInterface& context) final {
    if (index < 0 || static_cast<size_t>(index) >= methods_.size())
      throw EError(StrFormat("%s.CallMethod: no method %d", static_cast<TClass*>(this)->ClassName(), index));
    (static_cast<TClass*>(this)->*methods_[static_cast<size_t>(index)].Handler)(*static_cast<TObject*>(handle),
                                                                               context);
  }
  std::string GetMethodName(int32_t index) final {
    if (index < 0 || static_cast<size_t>(index) >= methods_.size()) return {};
    return methods_[static_cast<size_t>(index)].Name;
  }

protected:
  // `methods` is borrowed: a table that lives as long as the program (a static of the class).
  explicit TMethodTableClass(std::span<const TMethod> methods) : methods_(methods) {}

  std::unique_ptr<TObject> MakeObject(TContextInterface&) { return std::make_unique<TObject>(); }

private:
  std::span<const TMethod> methods_;
};

}  // namespace tolvek
