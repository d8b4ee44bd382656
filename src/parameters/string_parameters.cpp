// The string parameter class.
#include "parameters/string_parameters.h"

#include <algorithm>

#include "script/sl_dictionary.h"

namespace tolvek {

// Without a NUL, find returns npos and the whole answer is kept. "ABC\0xyz" becomes "ABC", and
// anything longer than kCaptionLimit is cut.
std::string AnswerText(std::string_view answer) {
  return CutText(answer.substr(0, answer.find('\0')), kCaptionLimit);
}

TStringParameter::TStringParameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TGenericStrParameter(owner, record) {
  if (!record) return;
  // Default is cut to kCaptionLimit only here. LoadDefault passes it through SetStrValue, which
  // also applies MaxSize.
  Default = CutText(RecordStr(*record, "DefValue"), kCaptionLimit);
  ReadUpid(*record);
  RomAddress = static_cast<uint32_t>(RecordInt(*record, "RomAddress"));
  RamAddress = static_cast<uint32_t>(RecordInt(*record, "RamAddress"));
  // MaxSize 8 keeps "ABCDEFGH" of "ABCDEFGHIJ". MaxSize 0 makes SetStrValue keep nothing.
  MaxSize = static_cast<uint8_t>(RecordInt(*record, "MaxSize"));
}

void TStringParameter::GetValueText(std::string& value, std::string& unit, uint8_t) {
  value = Current;
  unit.clear();
}

std::string TStringParameter::GetStrValue() {
  CheckValid();
  return Current;
}

void TStringParameter::SetStrValue(const std::string& text) {
  // The drive's field holds MaxSize characters; more would run into the next one.
  Pending = CutText(text, std::min<size_t>(kCaptionLimit, MaxSize));
}

bool TStringParameter::Commit() {
  // The same rule as the word directories: an unchanged valid text reports no change.
  if (Pending == Current && Has(pmValid)) return false;
  Current = Pending;
  Mark(pmChanged | pmValid);
  return true;
}

bool TStringParameter::SendUpdate(TTalkActor& actor, TTalkLink&, TCompletion completion) {
  return SendUpidRead(actor, std::move(completion));
}

bool TStringParameter::TakeUpdate(TTalkActor& actor, TTalkLink&) {
  return TakeUpidRead(actor, 0, [this](std::string_view bytes) {
    // A drive answer is cut at its first NUL and to kCaptionLimit, but not to MaxSize.
    Pending = AnswerText(bytes);
    return Commit();
  });
}

bool TStringParameter::SendModify(TTalkActor& actor, TTalkLink&, TCompletion completion) {
  return SendUpidWrite(actor, Pending, std::move(completion));
}

bool TStringParameter::TakeModify(TTalkActor& actor, TTalkLink&) { return TakeUpidWrite(actor); }

}  // namespace tolvek
