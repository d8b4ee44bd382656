// The visibility flags, their equations and their calculation order.
#include "parameters/visibility_controller.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/name_compare.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {

// Tokens are in postfix order for the stack in Calculate. Single-character tokens are operators;
// longer ones name flags, each distinct flag getting one index in Operands. For example, A B & !
// compiles to Code {0, 1, kAnd, kNot} with Operands {A, B}.
void TVisibilityFlag::Compile(const std::vector<std::string>& tokens) {
  Code.clear();
  Operands.clear();
  for (const std::string& token : tokens) {
    if (token.size() == 1) {
      switch (token[0]) {
        case '!': Code.push_back(static_cast<char>(kNot)); break;
        case '#': Code.push_back(static_cast<char>(kOr)); break;
        case '&': Code.push_back(static_cast<char>(kAnd)); break;
        default: throw EError("undefined command token: " + token);
      }
      continue;
    }
    // Throws for a name the controller does not hold, so every operand must already be added.
    TVisibilityFlag* operand = &controller_.FindFlag(token);
    auto at = std::find(Operands.begin(), Operands.end(), operand);
    if (at == Operands.end()) {
      // Operand bytes must stay below the operator bytes.
      if (Operands.size() >= kNot) throw EError("undefined command token: " + token);
      Operands.push_back(operand);
      at = Operands.end() - 1;
    }
    Code.push_back(static_cast<char>(at - Operands.begin()));
  }
}

// Each index byte pushes that operand's current Value. The operands must therefore be calculated
// first, which the levels from SetupCalcOrder ensure. For A B & with A true and B false, the stack
// holds true, then true and false, then false.
void TVisibilityFlag::Calculate() {
  TBitStack& stack = controller_.Stack();
  stack.Clear();
  for (char c : Code) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < Operands.size()) {
      stack.Push(Operands[byte]->Value);
    } else if (byte == kNot) {
      stack.Push(!stack.Pop());
    } else if (byte == kOr) {
      const bool a = stack.Pop();
      const bool b = stack.Pop();
      stack.Push(a || b);
    } else if (byte == kAnd) {
      const bool a = stack.Pop();
      const bool b = stack.Pop();
      stack.Push(a && b);
    } else {
      throw EError(std::string(ClassName()) + ".Calculate: command token error");
    }
  }
  // An empty Code, as for flags of type B, leaves Value as it was set from outside.
  if (stack.Count() == 0) return;
  if (stack.Count() > 1) throw EError(std::string(ClassName()) + ".Calculate: error in equation");
  Value = stack.Pop();
}

// flags_ is kept sorted by CompareNames. The index is where the name is or would be inserted, and
// the flag is found only when SameName matches there.
std::pair<size_t, bool> TVisibilityController::Find(const std::string& name) const {
  auto at = std::lower_bound(flags_.begin(), flags_.end(), name,
                             [](const auto& entry, const std::string& key) { return CompareNames(entry.first, key) < 0; });
  return {static_cast<size_t>(at - flags_.begin()), at != flags_.end() && SameName(at->first, name)};
}

TVisibilityFlag& TVisibilityController::AddFlag(const std::string& name) {
  auto [index, found] = Find(name);
  if (found) throw EError("String list does not allow duplicates");
  auto flag = std::make_unique<TVisibilityFlag>(*this);
  TVisibilityFlag& result = *flag;
  // Inserting at the sorted position keeps lower_bound valid. Because flags are held by
  // unique_ptr, their addresses survive reallocation of flags_, so Operands pointers stay good.
  flags_.insert(flags_.begin() + static_cast<std::ptrdiff_t>(index), {name, std::move(flag)});
  return result;
}

TVisibilityFlag* TVisibilityController::FlagOrNull(const std::string& name) const {
  auto [index, found] = Find(name);
  return found ? flags_[index].second.get() : nullptr;
}

TVisibilityFlag& TVisibilityController::FindFlag(const std::string& name) const {
  TVisibilityFlag* flag = FlagOrNull(name);
  if (!flag) throw EError(StrFormat("visibility flag with name '%s' not found", name));
  return *flag;
}

void TVisibilityController::LoadFlags(TSLDictionary& module) {
  if (!module.Known("VisibilityFlags")) return;
  auto* entries = CastObj<TSLArray>(module.GetObjWithName("VisibilityFlags"));
  const int32_t count = entries->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    auto* entry = CastObj<TSLNamedCollection>(entries->GetObjAtIndex(i));
    const std::string& type = entry->GetStrWithName("Type");
    const std::string& name = entry->GetStrWithName("Name");
    const char kind = type.empty() ? '\0' : type[0];
    if (kind == 'B' || kind == 'C') AddFlag(name);
    else if (kind == 'I') FindFlag(name);
    else throw EError(StrFormat("unknow visibility flag type '%s' for '%s'", type, name));
  }
  // Compiled only now, so that an equation may name flags defined further down the array.
  for (int32_t i = 0; i < count; ++i) {
    auto* entry = CastObj<TSLNamedCollection>(entries->GetObjAtIndex(i));
    const std::string& type = entry->GetStrWithName("Type");
    if (type.empty() || type[0] != 'C') continue;
    auto* equation = CastObj<TSLArray>(entry->GetObjWithName("Equation"));
    std::vector<std::string> tokens;
    for (int32_t t = 0; t < equation->GetCount(); ++t)
      tokens.push_back(CastObj<TSLString>(equation->GetObjAtIndex(t))->GetText());
    FindFlag(entry->GetStrWithName("Name")).Compile(tokens);
  }
  SetupCalcOrder();
}

// Flags without operands get level 0, since all_of over an empty range is true. A flag gets a
// level only when every operand has a strictly lower one. With A and B basic, C = A & B and D =
// !C, A and B get 0, C gets 1 and D gets 2. A cycle never places its flags, so the loop stops at
// kUnplaced and throws.
void TVisibilityController::SetupCalcOrder() {
  int level = 0;
  bool unplaced = false;
  do {
    unplaced = false;
    for (auto& [name, flag] : flags_) {
      if (level == 0) flag->Level = TVisibilityFlag::kUnplaced;
      if (flag->Level == TVisibilityFlag::kUnplaced) {
        const bool ready = std::all_of(flag->Operands.begin(), flag->Operands.end(),
                                       [level](const TVisibilityFlag* operand) { return operand->Level < level; });
        if (ready) flag->Level = static_cast<uint8_t>(level);
      }
      if (flag->Level == TVisibilityFlag::kUnplaced) unplaced = true;
    }
    if (unplaced) ++level;
  } while (unplaced && level < TVisibilityFlag::kUnplaced);
  // maxLevel_ is the highest level used, and EvaluateAll runs levels 0 through maxLevel_.
  maxLevel_ = level;
  if (unplaced) throw EError(std::string(ClassName()) + ".SetupCalcOrder: circular references");
}

void TVisibilityController::Clear() {
  flags_.clear();
  maxLevel_ = 0;
}

void TVisibilityController::ResetAll() {
  for (auto& entry : flags_) entry.second->Value = false;
}

// IsStable compares against this snapshot, so SnapshotAll, then EvaluateAll, then IsStable tells
// whether a pass changed any flag.
void TVisibilityController::SnapshotAll() {
  for (auto& entry : flags_) entry.second->Previous = entry.second->Value;
}

// Levels are run in order, so every calculated flag sees operands already computed in this run.
// Each level scans all flags.
void TVisibilityController::EvaluateAll() {
  for (int level = 0; level <= maxLevel_; ++level)
    for (auto& entry : flags_)
      if (entry.second->Level == level) entry.second->Calculate();
}

bool TVisibilityController::IsStable() const {
  return std::all_of(flags_.begin(), flags_.end(),
                     [](const auto& entry) { return entry.second->Value == entry.second->Previous; });
}

}  // namespace tolvek
