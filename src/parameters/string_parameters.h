// The string parameter: a short text read and written by UPID, at most MaxSize characters on
// the wire (no terminator travels) and at most 31 in the program.
#pragma once

#include <cstdint>
#include <string>

#include "parameters/parameter.h"

namespace tolvek {

class TGenericStrParameter : public TParameter {
public:
  using TParameter::TParameter;
  const char* ClassName() const override { return "TGenericStrParameter"; }
};

class TStringParameter : public TGenericStrParameter {
public:
  TStringParameter(TParameterOwner& owner, TSLNamedCollection* record);

  const char* ClassName() const override { return "TStringParameter"; }

  void GetValueText(std::string& value, std::string& unit, uint8_t unitSystem) override;
  void SetValueText(const std::string& text, uint8_t) override { SetStrValue(text); }
  std::string GetStrValue() override;
  // Keeps at most MaxSize (and at most 31) characters.
  void SetStrValue(const std::string& text) override;
  void LoadDefault(uint8_t) override { SetStrValue(Default); }
  bool Commit() override;
  bool SendUpdate(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeUpdate(TTalkActor& actor, TTalkLink& talk) override;
  bool SendModify(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeModify(TTalkActor& actor, TTalkLink& talk) override;

  std::string Default;
  uint8_t MaxSize = 0;
  std::string Pending;
  std::string Current;
};

// A drive answer as a string value: cut before its first NUL, at most 31 characters.
std::string AnswerText(std::string_view answer);

}  // namespace tolvek
