// The typed property items and their text conversions.
#include "variables/property_list.h"

#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"

namespace tolvek {

void TPropertyItem::NoGetter() const {
  // Always throws, so getters and setters need no return path after calling it.
  throw EError(StrFormat("Property Access Error for '%s': no read access function defined", Name));
}

void TPropertyItem::NoSetter() const {
  throw EError(StrFormat("Property Access Error for '%s': no write access function defined", Name));
}

std::string TStringProperty::GetText() const {
  if (!Getter) NoGetter();
  return Getter();
}

void TStringProperty::SetText(const std::string& text) {
  if (!Setter) NoSetter();
  // The limit counts bytes of the text. With MaxSize 8, a 9-byte text is refused before the setter
  // is called.
  if (text.size() > MaxSize)
    throw EError(StrFormat("Property Value Error for '%s': string max size is %d characters", Name, MaxSize));
  Setter(text);
}

std::string TLongintProperty::GetText() const {
  if (!Getter) NoGetter();
  return FormatInt(Getter());
}

void TLongintProperty::SetText(const std::string& text) {
  if (!Setter) NoSetter();
  // If ParseInt throws on a text that is not a number, the setter is never reached.
  Setter(ParseInt(text));
}

std::string TDoubleProperty::GetText() const {
  if (!Getter) NoGetter();
  // Keeps at most 15 significant digits of the value.
  return FormatFloatGeneral(Getter(), 15);
}

void TDoubleProperty::SetText(const std::string& text) {
  if (!Setter) NoSetter();
  Setter(ParseFloat(text));
}

TPropertyItem* TPropertyList::Find(const std::string& name) const {
  // Among items sharing a name, the first added is returned.
  for (const auto& item : items_)
    if (item->Name == name) return item.get();
  return nullptr;
}

}  // namespace tolvek
