// A source of drive messages as a firmware module describes it (one element of the module's
// "MessageSources"): its name, caption and SourceID, and its message definitions, which turn a
// raw record's MsgValue and extra values into the message text.
//
// Definitions are bit-flag definitions (MSGType 6: every child whose Value shares a bit with
// MsgValue contributes its caption) and value definitions (MSGType 4: every child whose Value
// equals MsgValue contributes); any other type ends the list. A caption with "#" is a
// template: each pair of "#" encloses a placeholder "index,number,format,x,y" that inserts
// ExtArray[index] as "DEC" (decimal) or "HEX" ("$" and at least four upper-case digits); other
// formats insert nothing. Text after the last placeholder is kept, and a "#" without its
// partner starts literal text.
//
// The definitions are read from the script values once, when the first record of the source
// is decoded, so a log of many records costs one pass over its definitions, not one per
// record. A definition or child of the wrong kind, a placeholder whose index or number is not
// an integer, or an index outside ExtArray raises the script layer's or the platform's error
// when a record meets it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/ref_obj.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"

namespace tolvek {

// One part of an expanded template.
struct TTemplatePart {
  enum TKind : uint8_t { tpText, tpDecimal, tpHex, tpNothing };
  TKind Kind = tpText;
  std::string Text;    // tpText
  int64_t Index = 0;   // into ExtArray, for tpDecimal and tpHex
};

// Splits a caption into its parts; raises the platform's integer error for a placeholder
// whose index or number is not an integer.
std::vector<TTemplatePart> ParseMessageTemplate(std::string_view caption);
// Appends the parts with the values of `extArray`; an index outside it raises the array's error.
void AppendExpandedTemplate(std::string& out, const std::vector<TTemplatePart>& parts, TSLArray& extArray);

class TMessageSource {
public:
  static constexpr int64_t kBitFlagDefinition = 6;
  static constexpr int64_t kValueDefinition = 4;

  // Reads "Name", "Caption", "SourceID" and "MsgArr" of `element`; a missing key leaves its
  // value empty (0, no definitions).
  explicit TMessageSource(TSLNamedCollection& element);

  const char* ClassName() const { return "TMessageSource"; }

  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  int64_t SourceID() const { return sourceId_; }
  int DefinitionCount() const { return msgArr_ ? msgArr_->GetCount() : 0; }
  // The definition at `index`: "%s.Messages: Index out of bound." outside 0..count-1.
  TSLObject* DefinitionAt(int index) const;

  // The message text of a record: the contributions of every definition, joined by ", ".
  std::string ComposeText(int64_t msgValue, TSLArray& extArray);

private:
  struct TChild {
    int64_t Value = 0;
    std::string Caption;
    bool IsTemplate = false;
    std::optional<std::vector<TTemplatePart>> Parts;  // parsed when the caption first contributes
  };
  struct TDefinition {
    int64_t Type = 0;
    std::vector<TChild> Children;
  };

  void ReadDefinitions();
  void Contribute(std::string& text, bool& first, TChild& child, TSLArray& extArray);

  std::string name_;
  std::string caption_;
  int64_t sourceId_ = 0;
  TRef<TSLArray> msgArr_;
  std::vector<TDefinition> definitions_;
  bool definitionsRead_ = false;
};

}  // namespace tolvek
