// The boolean parameter family: a value shown as "On" or "Off" that may set visibility flags
// while it is visible and true, and its plain 16-bit class. The selection children, which are
// booleans too, live with their directories.
//
// Failures: "invalid boolean parameter" followed by the text, "Parameter not valid".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parameters/parameter.h"

namespace tolvek {

class TGenericBoolParameter : public TParameter {
public:
  using TParameter::TParameter;

  const char* ClassName() const override { return "TGenericBoolParameter"; }

  // "On" or "Off" of the current value, whether valid or not.
  void GetValueText(std::string& value, std::string& unit, uint8_t unitSystem) override;
  void SetValueText(const std::string& text, uint8_t unitSystem) override;
  const std::vector<TVisibilityFlag*>* FlagsToSet() const override { return flags_.empty() ? nullptr : &flags_; }

protected:
  // The current value without the validity check.
  virtual bool CurrentBool() const = 0;
  // Resolves the record's "SetVFlag" names (each must exist); a non-empty list marks the node.
  void ReadFlagsToSet(TSLNamedCollection& record);

private:
  std::vector<TVisibilityFlag*> flags_;
};

class TBool16Parameter : public TGenericBoolParameter {
public:
  TBool16Parameter(TParameterOwner& owner, TSLNamedCollection* record);

  const char* ClassName() const override { return "TBool16Parameter"; }

  bool GetBoolValue() override;
  void SetBoolValue(bool value) override { Pending = value; }
  int64_t GetIntValue() override;
  void LoadDefault(uint8_t) override { Pending = Default; }
  bool IsScalar() const override { return true; }
  uint32_t GetRamBitAddress() const override { return RamBitAddr; }
  bool Commit() override;
  bool SendUpdate(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeUpdate(TTalkActor& actor, TTalkLink& talk) override;
  bool SendModify(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeModify(TTalkActor& actor, TTalkLink& talk) override;

  bool Default = false;
  uint32_t RomBitAddr = 0;
  uint32_t RamBitAddr = 0;
  bool Pending = false;
  bool Current = false;

protected:
  bool CurrentBool() const override { return Current; }
};

// The 2-byte value word of the 16-bit classes, least significant byte first.
std::string WordBytes(uint16_t word);
uint16_t WordFromBytes(std::string_view bytes);

}  // namespace tolvek
