// Message sources: reading their definitions and composing message texts.
#include "messages/message_source.h"

#include <charconv>

#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/name_compare.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {

// Turns a message source's script definitions into message text. The constructor copies the
// source's name, caption, id and definition array. ComposeText reads the definitions into plain
// structures on first use, then for each record collects every child whose value matches MsgValue
// and joins their captions. Captions containing "#" are split into TTemplatePart lists by
// ParseMessageTemplate the first time they contribute, and AppendExpandedTemplate fills in the
// record's ExtArray values.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The placeholder between two "#": index, number, format and two fields of no meaning here.
TTemplatePart ParsePlaceholder(std::string_view fields) {
  // Only the first three comma fields are split off, and the two trailing fields are dropped. For
  // example, "2, 0, HEX, 0, 0" gives Index 2 and tpHex.
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    const size_t comma = fields.find(',');
    part = Trimmed(fields.substr(0, comma));
    fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
  }
  TTemplatePart result;
  result.Index = ParseInt(parts[0]);
  ParseInt(parts[1]);  // has no effect, but must be a number like the index
  if (SameName(parts[2], "DEC")) result.Kind = TTemplatePart::tpDecimal;
  else if (SameName(parts[2], "HEX")) result.Kind = TTemplatePart::tpHex;
  else result.Kind = TTemplatePart::tpNothing;
  return result;
}

void AppendHex(std::string& out, int64_t value) {
  char digits[17];
  // The cast shows a negative value as its 64-bit two's complement, up to 16 digits, which the
  // 17-byte buffer holds.
  const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(value), 16).ptr;
  out += '$';
  // Padding fills to four digits: 26 gives $001A, and 0x12345 gives $12345.
  for (auto pad = 4 - (end - digits); pad > 0; --pad) out += '0';
  for (const char* c = digits; c != end; ++c) out += static_cast<char>(*c >= 'a' ? *c - 'a' + 'A' : *c);
}

}  // namespace

std::vector<TTemplatePart> ParseMessageTemplate(std::string_view caption) {
  // Example: "Temp #0,0,DEC,0,0# C" yields the text "Temp ", a decimal part for index 0, and the
  // text " C". Empty text runs add no part.
  std::vector<TTemplatePart> parts;
  auto addText = [&parts](std::string_view text) {
    if (!text.empty()) parts.push_back({TTemplatePart::tpText, std::string(text), 0});
  };
  size_t position = 0;
  while (position < caption.size()) {
    const size_t open = caption.find('#', position);
    if (open == std::string_view::npos) break;
    const size_t close = caption.find('#', open + 1);
    // With no closing "#", the loop stops and the tail from position, "#" included, is appended as
    // text below.
    if (close == std::string_view::npos) break;  // an unpaired "#" starts literal text
    addText(caption.substr(position, open - position));
    parts.push_back(ParsePlaceholder(caption.substr(open + 1, close - open - 1)));
    position = close + 1;
  }
  addText(caption.substr(position));
  return parts;
}

void AppendExpandedTemplate(std::string& out, const std::vector<TTemplatePart>& parts, TSLArray& extArray) {
  for (const TTemplatePart& part : parts) {
    switch (part.Kind) {
      case TTemplatePart::tpText: out += part.Text; break;
      case TTemplatePart::tpDecimal:
        AppendInt(out, extArray.GetInt64AtIndex(static_cast<int32_t>(part.Index)));
        break;
      case TTemplatePart::tpHex: AppendHex(out, extArray.GetInt64AtIndex(static_cast<int32_t>(part.Index))); break;
      case TTemplatePart::tpNothing: break;
    }
  }
}

TMessageSource::TMessageSource(TSLNamedCollection& element) {
  // Each key is optional; without MsgArr, msgArr_ stays empty and DefinitionCount is 0.
  if (element.Known("Name")) name_ = element.GetStrWithName("Name");
  if (element.Known("Caption")) caption_ = element.GetStrWithName("Caption");
  if (element.Known("SourceID")) sourceId_ = element.GetInt64WithName("SourceID");
  if (element.Known("MsgArr")) msgArr_ = TRef<TSLArray>(CastObj<TSLArray>(element.GetObjWithName("MsgArr")));
}

TSLObject* TMessageSource::DefinitionAt(int index) const {
  if (index < 0 || index >= DefinitionCount())
    throw EError(StrFormat("%s.Messages: Index out of bound.", ClassName()));
  return msgArr_->GetObjAtIndex(index);
}

void TMessageSource::ReadDefinitions() {
  // Reading into a local vector means a cast error partway through leaves definitions_ and
  // definitionsRead_ untouched, so the next ComposeText tries again.
  std::vector<TDefinition> definitions;
  for (int i = 0; i < DefinitionCount(); ++i) {
    auto* definition = CastObj<TSLNamedCollection>(msgArr_->GetObjAtIndex(i));
    TDefinition read;
    read.Type = definition->GetInt64WithName("MSGType");
    const char* childKey = read.Type == kBitFlagDefinition ? "CheckChildArray"
                           : read.Type == kValueDefinition ? "RadioChildArray"
                                                           : nullptr;
    // Definitions after the first other type are never read, even bit-flag or value ones.
    if (!childKey) break;  // any other type ends the definitions
    auto* children = CastObj<TSLArray>(definition->GetObjWithName(childKey));
    read.Children.reserve(static_cast<size_t>(children->GetCount()));
    for (int j = 0; j < children->GetCount(); ++j) {
      auto* child = CastObj<TSLRecord>(children->GetObjAtIndex(j));
      TChild entry;
      entry.Value = child->GetInt64WithName("Value");
      entry.Caption = child->GetStrWithName("Caption");
      entry.IsTemplate = entry.Caption.find('#') != std::string::npos;
      read.Children.push_back(std::move(entry));
    }
    definitions.push_back(std::move(read));
  }
  definitions_ = std::move(definitions);
  definitionsRead_ = true;
}

void TMessageSource::Contribute(std::string& text, bool& first, TChild& child, TSLArray& extArray) {
  // The separator goes before every contribution except the first of the whole text, across all
  // definitions.
  if (!first) text += ", ";
  first = false;
  if (!child.IsTemplate) {
    text += child.Caption;
    return;
  }
  // The parsed parts are cached on the child. A parse that throws caches nothing and is retried on
  // the next record.
  if (!child.Parts) child.Parts = ParseMessageTemplate(child.Caption);
  AppendExpandedTemplate(text, *child.Parts, extArray);
}

std::string TMessageSource::ComposeText(int64_t msgValue, TSLArray& extArray) {
  if (!definitionsRead_) ReadDefinitions();
  std::string text;
  bool first = true;
  for (TDefinition& definition : definitions_) {
    const bool flags = definition.Type == kBitFlagDefinition;
    for (TChild& child : definition.Children) {
      // Example: flag children 1 "A", 2 "B" and 4 "C" with MsgValue 5 give "A, C". A flag child
      // whose Value is 0 never contributes.
      const bool contributes = flags ? (static_cast<uint64_t>(child.Value) & static_cast<uint64_t>(msgValue)) != 0
                                     : child.Value == msgValue;
      if (contributes) Contribute(text, first, child, extArray);
    }
  }
  return text;
}

}  // namespace tolvek
