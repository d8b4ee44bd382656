// Visibility flags: named booleans that decide which parameters a user sees. Basic flags are
// set by boolean parameters, calculated flags combine other flags through postfix equations
// compiled to one byte per token, imported flags name flags of an earlier module.
//
// The controller orders the calculated flags in levels, so that each is computed after its
// operands, and evaluates them on its bit stack. It belongs to one parameter service and runs
// on the main scheduler.
//
// Failures raise with the texts "visibility flag with name '%s' not found", "unknow visibility
// flag type '%s' for '%s'", "undefined command token: %s", "TVisibilityController.SetupCalcOrder:
// circular references", "TVisibilityFlag.Calculate: command token error" and
// "TVisibilityFlag.Calculate: error in equation", and the bit stack's texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parameters/bit_stack.h"

namespace tolvek {

class TSLDictionary;
class TVisibilityController;

class TVisibilityFlag {
public:
  // Code bytes of the operators; smaller bytes push the operand of that index.
  static constexpr uint8_t kNot = 240;
  static constexpr uint8_t kOr = 241;
  static constexpr uint8_t kAnd = 242;
  static constexpr uint8_t kUnplaced = 255;

  explicit TVisibilityFlag(TVisibilityController& controller) : controller_(controller) {}

  const char* ClassName() const { return "TVisibilityFlag"; }

  // Compiles the postfix tokens into Code, collecting Operands in order of first use.
  void Compile(const std::vector<std::string>& tokens);
  // Runs Code on the controller's stack: one result becomes Value, none leaves it.
  void Calculate();

  bool Value = false;
  bool Previous = false;
  std::vector<TVisibilityFlag*> Operands;
  std::string Code;
  uint8_t Level = kUnplaced;

private:
  TVisibilityController& controller_;
};

class TVisibilityController {
public:
  const char* ClassName() const { return "TVisibilityController"; }

  // Creates, looks up and compiles the flags of a module's "VisibilityFlags" array (nothing
  // when it has none), then orders all flags. Flags created before a failure stay.
  void LoadFlags(TSLDictionary& module);
  // Creates a flag; a name in use raises the list's duplicate error.
  TVisibilityFlag& AddFlag(const std::string& name);
  // "visibility flag with name '%s' not found" for an unknown name.
  TVisibilityFlag& FindFlag(const std::string& name) const;
  TVisibilityFlag* FlagOrNull(const std::string& name) const;
  // Gives every flag its calculation level; circular references raise.
  void SetupCalcOrder();

  // Forgets every flag.
  void Clear();
  void ResetAll();
  void SnapshotAll();
  void EvaluateAll();
  bool IsStable() const;

  int FlagCount() const { return static_cast<int>(flags_.size()); }
  // In name order.
  const std::string& NameAt(int index) const { return flags_.at(static_cast<size_t>(index)).first; }
  TVisibilityFlag& FlagAt(int index) const { return *flags_.at(static_cast<size_t>(index)).second; }
  int MaxLevel() const { return maxLevel_; }
  TBitStack& Stack() { return stack_; }

private:
  std::pair<size_t, bool> Find(const std::string& name) const;

  std::vector<std::pair<std::string, std::unique_ptr<TVisibilityFlag>>> flags_;
  TBitStack stack_;
  int maxLevel_ = 0;
};

}  // namespace tolvek
