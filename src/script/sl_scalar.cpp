// The scalar script values.
#include "script/sl_scalar.h"

#include <cmath>

#include "platform/number_text.h"
#include "script/stream_encoder.h"

namespace tolvek {

namespace {

// Float to integer without undefined behaviour: the range saturates, not a number gives 0.
int64_t SaturatingInt64(double value) {
  // Tested first because every comparison with NaN is false, so NaN would otherwise reach the
  // cast, whose result is undefined for it.
  if (std::isnan(value)) return 0;
  // 9223372036854775808.0 is 2^63. INT64_MAX is not representable as a double and rounds up to
  // 2^63, so ">=" catches every value that would overflow.
  if (value >= 9223372036854775808.0) return INT64_MAX;
  // -2^63 itself converts exactly to INT64_MIN, so only values strictly below it saturate.
  if (value < -9223372036854775808.0) return INT64_MIN;
  // The cast truncates toward zero, so -2.7 gives -2.
  return static_cast<int64_t>(value);
}

}  // namespace

// In the default rounding mode nearbyint rounds ties to even, so 2.5 stores 2 and 3.5 stores 4.
void TSLLongint::SetDouble(double value) { value_ = SaturatingInt64(std::nearbyint(value)); }
std::string TSLLongint::GetString() const { return FormatInt(value_); }
void TSLLongint::SetString(std::string_view text) { value_ = ParseInt(text); }
void TSLLongint::Encode(TSLStreamEncoder& encoder) { encoder.WriteInt(value_); }
void TSLLongint::AssignObject(TSLObject* source) { value_ = CastObj<TSLLongint>(source)->value_; }
TSLObject* TSLLongint::CopyObject() { return MakeAuto<TSLLongint>(value_); }

bool TSLLongint::IsEqual(TSLObject* other) {
  if (auto* l = dynamic_cast<TSLLongint*>(other)) return l->value_ == value_;
  // GetInt64 truncates, so a TSLDouble 3.9 equals a TSLLongint 3. The reverse comparison in
  // TSLDouble::IsEqual compares as floats and finds them unequal.
  if (auto* d = dynamic_cast<TSLDouble*>(other)) return d->GetInt64() == value_;
  return false;
}

int64_t TSLDouble::GetInt64() const { return SaturatingInt64(value_); }
// Fifteen digits hide binary noise: 0.1+0.2 prints "0.3".
std::string TSLDouble::GetString() const { return FormatFloatGeneral(value_, 15); }
void TSLDouble::SetString(std::string_view text) { value_ = ParseFloat(text); }
void TSLDouble::Encode(TSLStreamEncoder& encoder) { encoder.WriteDouble(value_); }
void TSLDouble::AssignObject(TSLObject* source) { value_ = CastObj<TSLDouble>(source)->value_; }
TSLObject* TSLDouble::CopyObject() { return MakeAuto<TSLDouble>(value_); }

bool TSLDouble::IsEqual(TSLObject* other) {
  if (auto* d = dynamic_cast<TSLDouble*>(other)) return d->value_ == value_;
  // Integers above 2^53 round when converted, so 2^53+1 equals the double 9007199254740992.0.
  if (auto* l = dynamic_cast<TSLLongint*>(other)) return l->GetDouble() == value_;
  return false;
}

void TSLString::Encode(TSLStreamEncoder& encoder) { encoder.WriteString(text_); }
void TSLString::AssignObject(TSLObject* source) { text_ = CastObj<TSLString>(source)->text_; }
TSLObject* TSLString::CopyObject() { return MakeAuto<TSLString>(std::string_view(text_)); }

bool TSLString::IsEqual(TSLObject* other) {
  auto* s = dynamic_cast<TSLString*>(other);
  return s && s->text_ == text_;
}

void TSLBoolean::Encode(TSLStreamEncoder& encoder) { encoder.WriteBoolean(value_); }
void TSLBoolean::AssignObject(TSLObject* source) { value_ = CastObj<TSLBoolean>(source)->value_; }
TSLObject* TSLBoolean::CopyObject() { return MakeAuto<TSLBoolean>(value_); }

bool TSLBoolean::IsEqual(TSLObject* other) {
  auto* b = dynamic_cast<TSLBoolean*>(other);
  return b && b->value_ == value_;
}

void TSLIdent::Encode(TSLStreamEncoder& encoder) { encoder.WriteIdent(name_, executable_); }
// A new name may later occupy this address, so caches keyed by address must see a change.
TSLIdent::~TSLIdent() { ++nameChangeCount_; }
void TSLIdent::AssignObject(TSLObject* source) {
  name_ = CastObj<TSLIdent>(source)->name_;
  ++nameChangeCount_;
}
TSLObject* TSLIdent::CopyObject() { return MakeAuto<TSLIdent>(std::string_view(name_), executable_); }

bool TSLIdent::IsEqual(TSLObject* other) {
  auto* i = dynamic_cast<TSLIdent*>(other);
  // The executable flag is ignored, so a literal and an executable name with the same text compare
  // equal.
  return i && i->name_ == name_;
}

}  // namespace tolvek
