// Fuzz target for the drive message decoder: the input is read as a caption template, a filter
// line and a time text, and, when it decodes as a script value, as a dictionary with message
// sources ("Sources"), raw records ("Records"), the clock's wraps ("Wraps") and a skip count
// ("Skip"), which are decoded the way the messages service decodes a reader's result. Broken
// input must end in an EError, never in a crash; a time text that parses must print back to
// the same milliseconds; and the list must never hold a message twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "break_cycles.h"
#include "messages/message_filter.h"
#include "messages/message_list.h"
#include "messages/message_source.h"
#include "messages/message_time.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace {

using namespace tolvek;

void AsTexts(std::string_view text) {
  TRef<TSLArray> ext = MakeRef<TSLArray>();
  for (int64_t value : {17, 0xFFFF, -1, 4096}) ext->Append(TRef<TSLLongint>(MakeRef<TSLLongint>(value)).Get());
  try {
    std::string out;
    AppendExpandedTemplate(out, ParseMessageTemplate(text), *ext);
  } catch (const EError&) {
  }
  try {
    ParseMessageFilter(text);
  } catch (const EError&) {
  }
  if (const auto ms = ParseMessageTime(text)) {
    if (ParseMessageTime(MessageTimeText(*ms)) != ms) std::abort();
  }
}

void AsRecords(TSLObject* root) {
  auto* input = dynamic_cast<TSLDictionary*>(root);
  if (!input) return;
  TMessageSourceList sources;
  TMessageList messages;
  try {
    auto* elements = CastObj<TSLArray>(input->GetObjWithName("Sources"));
    for (int i = 0; i < elements->GetCount(); ++i)
      sources.Add(TMessageSource(*CastObj<TSLDictionary>(elements->GetObjAtIndex(i))));
    uint64_t wraps = input->Known("Wraps") ? static_cast<uint64_t>(input->GetInt64WithName("Wraps")) : 0;
    const int64_t skip = input->Known("Skip") ? input->GetInt64WithName("Skip") : 0;
    auto* records = CastObj<TSLArray>(input->GetObjWithName("Records"));
    // Twice, as a second read of the same ring: nothing new may be listed.
    DecodeMessageArray(*records, skip, sources, wraps, messages);
    const size_t count = messages.Count();
    wraps = input->Known("Wraps") ? static_cast<uint64_t>(input->GetInt64WithName("Wraps")) : 0;
    DecodeMessageArray(*records, skip, sources, wraps, messages);
    if (messages.Count() != count) std::abort();
  } catch (const EError&) {
  }
  for (const TMessage& message : messages.Items())
    if (TMessageList().Add(message) == false) std::abort();
  TMessageList again;
  for (const TMessage& message : messages.Items())
    if (!again.Add(message)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  AsTexts(text);
  TRef<TSLObject> root;
  try {
    root = StrToObj(text);
  } catch (const EError&) {
    return 0;
  }
  AsRecords(root.Get());
  fuzz::BreakCycles(root.Get());
  return 0;
}
