// The selection parameters: one drive word shown as a group of child switches. Radio children
// are on when the word equals their value, check children when it shares their bit, and the
// children of an enumeration only name the values. Children have no value of their own: they
// read and write their directory's word and pass their job requests to it.
//
// Failures: "Value out of range of UInt16 type!" for a word outside 0..65535, the number
// parser's conversion error, "Parameter not valid" while the directory is not valid.
#pragma once

#include <cstdint>
#include <string>

#include "parameters/bool_parameters.h"
#include "parameters/dir_parameters.h"

namespace tolvek {

// The word of a selection directory.
class TWordSelection {
public:
  virtual ~TWordSelection() = default;
  virtual TParameter& Node() = 0;

  uint16_t Default = 0;
  uint16_t Pending = 0;
  uint16_t Current = 0;
};

// The value behaviour every selection directory shares, on top of its base class.
template <class Base>
class TWordDir : public Base, public TWordSelection {
public:
  template <class... A>
  TWordDir(TParameterOwner& owner, TSLNamedCollection* record, A... args) : Base(owner, record, args...) {}

  TParameter& Node() override { return *this; }
  // The current word in decimal.
  void GetValueText(std::string& value, std::string& unit, uint8_t unitSystem) override;
  // A decimal or "$" hexadecimal word of 0..65535.
  void SetValueText(const std::string& text, uint8_t unitSystem) override;
  int64_t GetIntValue() override;
  void LoadDefault(uint8_t) override { Pending = Default; }
  bool Commit() override;
  bool SendUpdate(TTalkActor& actor, TTalkLink& talk, TParameter::TCompletion completion) override;
  bool TakeUpdate(TTalkActor& actor, TTalkLink& talk) override;
  bool SendModify(TTalkActor& actor, TTalkLink& talk, TParameter::TCompletion completion) override;
  bool TakeModify(TTalkActor& actor, TTalkLink& talk) override;

  // The first child whose value equals the current word, or nullptr.
  TParameter* SelectedChild() const;

protected:
  // Reads "UPID", "DefValue", "RomAddress", "RamAddress".
  void ReadWordKeys(TSLNamedCollection& record);
};

// A parsed word of a selection directory: 0..65535, else the UInt16 range message.
uint16_t ParseWordText(const std::string& text);

class TRadioDir16Parameter : public TWordDir<TGenericDirParameter> {
public:
  TRadioDir16Parameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TRadioDir16Parameter"; }
};

class TCheckDir16Parameter : public TWordDir<TGenericDirParameter> {
public:
  TCheckDir16Parameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TCheckDir16Parameter"; }
};

class TRadioDirBitParameter : public TWordDir<TGenericDirParameter> {
public:
  TRadioDirBitParameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TRadioDirBitParameter"; }
  uint32_t GetRamBitAddress() const override { return RamBitAddr; }

  uint32_t RamBitAddr = 0;
  uint32_t RomBitAddr = 0;
};

class TEnumDir16Parameter : public TWordDir<TParameter> {
public:
  TEnumDir16Parameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TEnumDir16Parameter"; }

  // The caption of the first child naming the current word, else the word in decimal.
  void GetValueText(std::string& value, std::string& unit, uint8_t unitSystem) override;
  // The value of the first child captioned `text`, else a number.
  void SetValueText(const std::string& text, uint8_t unitSystem) override;
};

// What the children of a selection directory share: the directory's word, validity and jobs.
class TSelectionChild {
public:
  // The parent's word; "%s: not below a selection directory" for another parent.
  static TWordSelection& WordOf(TParameter& child);
};

class TGenericChildParameter : public TGenericBoolParameter {
public:
  using TGenericBoolParameter::TGenericBoolParameter;

  void RequestUpdate(TServiceClient& client) override;
  void RequestModify(TServiceClient& client) override;
  void Invalidate(TServiceClient& client) override;
  bool IsValid() const override;
  bool GetBoolValue() override;

protected:
  TWordSelection& Word() const { return TSelectionChild::WordOf(const_cast<TGenericChildParameter&>(*this)); }
};

class TRadioChildParameter : public TGenericChildParameter {
public:
  TRadioChildParameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TRadioChildParameter"; }

  // On: the child's value becomes the directory's pending word; off does nothing.
  void SetBoolValue(bool value) override;
  void TreeLoaded(bool online) override;

  uint32_t ChildValue = 0;

protected:
  bool CurrentBool() const override;
};

class TRadioChildBitParameter : public TRadioChildParameter {
public:
  using TRadioChildParameter::TRadioChildParameter;
  const char* ClassName() const override { return "TRadioChildBitParameter"; }
};

class TCheckChildParameter : public TGenericChildParameter {
public:
  TCheckChildParameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TCheckChildParameter"; }

  // Sets or clears the child's bit in the directory's word: the pending word when the
  // directory is already queued for writing (so that several children add up), else the
  // current one.
  void SetBoolValue(bool value) override;
  void TreeLoaded(bool online) override;

  uint32_t ChildValue = 0;
  uint32_t ChildMask = 0;

protected:
  bool CurrentBool() const override;
};

class TEnumChildParameter : public TParameter {
public:
  TEnumChildParameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TEnumChildParameter"; }

  void RequestUpdate(TServiceClient& client) override;
  void RequestModify(TServiceClient& client) override;
  void Invalidate(TServiceClient& client) override;
  bool IsValid() const override;
  void TreeLoaded(bool online) override;

  uint16_t ChildValue = 0;
};

}  // namespace tolvek
