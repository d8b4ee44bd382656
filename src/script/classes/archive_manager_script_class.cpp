// The "ArchiveManager" script class.
#include "script/classes/archive_manager_script_class.h"

#include "platform/text_format.h"
#include "script/interp/context_interface.h"
#include "script/storage_manager.h"

namespace tolvek {

namespace {

// Scripts run without a storage manager fail here with a message instead of dereferencing null.
TStorageManager& StorageOf(TContextInterface& context) {
  TStorageManager* storage = context.GetStorageManager();
  if (!storage) throw EError("no storage manager serves this script");
  return *storage;
}

// An entry index of `archive`, checked.
TSLArchiveEntry& EntryAt(TSLArchive& archive, int64_t index) {
  // The 64-bit index is checked against the count before it is narrowed to int32_t, so an
  // out-of-range value cannot wrap into a valid one.
  if (index < 0 || index >= archive.GetCount())
    throw EError(StrFormat("%s.EntryAt: index (%d) out of bounds (%d)", archive.ClassName(), index,
                           archive.GetCount()));
  return archive.EntryAt(static_cast<int32_t>(index));
}

// The entry named by the operands "archive i" (i on top).
TSLArchiveEntry& EntryOperand(TArchiveManagerScriptObject& self, TContextInterface& context) {
  // The archive index lies one below the entry index on top.
  TSLArchive& archive = self.At(context.Int64At(1));
  return EntryAt(archive, context.Int64At(0));
}

}  // namespace

// Only sfASCII and sfEASCII have names; every other format answers "unknown".
const char* ScriptFormatName(TSLStorageFormat format) {
  switch (format) {
    case sfASCII: return "ascii";
    case sfEASCII: return "eascii";
    default: return "unknown";
  }
}

// Archives are only appended, never removed, so an index stays valid for the object's life.
// Opening the same file twice gives two indices.
int64_t TArchiveManagerScriptObject::Add(TSLArchive* archive) {
  archives_.emplace_back(archive);
  return static_cast<int64_t>(archives_.size()) - 1;
}

TSLArchive& TArchiveManagerScriptObject::At(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(archives_.size()))
    throw EError(StrFormat("%s.GetArchiveAt: index (%d) out of bounds (%d)", ClassName(), index,
                           archives_.size()));
  return *archives_[static_cast<size_t>(index)];
}

// A script's method name selects the handler paired with it here.
const TArchiveManagerScriptClass::TMethod TArchiveManagerScriptClass::kMethods[] = {
    {"GetArchive", &TArchiveManagerScriptClass::GetArchive},
    {"GetIndexOfName", &TArchiveManagerScriptClass::GetIndexOfName},
    {"GetNameAtIndex", &TArchiveManagerScriptClass::GetNameAtIndex},
    {"GetFormatAtIndex", &TArchiveManagerScriptClass::GetFormatAtIndex},
    {"GetDataAtIndex", &TArchiveManagerScriptClass::GetDataAtIndex},
    {"GetCount", &TArchiveManagerScriptClass::GetCount},
    {"AddEntry", &TArchiveManagerScriptClass::AddEntry},
    {"RemoveEntryWithName", &TArchiveManagerScriptClass::RemoveEntryWithName},
    {"RemoveEntryAtIndex", &TArchiveManagerScriptClass::RemoveEntryAtIndex},
    {"Clear", &TArchiveManagerScriptClass::Clear},
    {"Write", &TArchiveManagerScriptClass::Write},
    {"AddLink", &TArchiveManagerScriptClass::AddLink},
};

TArchiveManagerScriptClass::TArchiveManagerScriptClass() : TMethodTableClass(kMethods) {}

// Every method checks and reads its operands where they lie and pops them only once its work
// is done, so that a failure leaves the operand stack as the script left it.

void TArchiveManagerScriptClass::GetArchive(TSelf& self, TContextInterface& context) {
  // The access name on top is converted first, so an unknown access name fails before any archive
  // is opened.
  const TStorageAccess access = StrToStorageAccess(context.StringAt(0));
  const std::string fileName = context.StringAt(1);
  TSLArchive* archive =
      TArchiveManager::Instance().GetArchive(StorageOf(context), fileName, access, context.GetDebug());
  // The archive is recorded before the operands are dropped; a failure in GetArchive leaves both
  // the array and the stack unchanged.
  const int64_t result = self.Add(archive);
  context.Drop(2);
  context.PushInt64(result);
}

void TArchiveManagerScriptClass::GetIndexOfName(TSelf& self, TContextInterface& context) {
  const std::string name = context.StringAt(0);
  // Operands: archive index below, entry name on top. Whatever IndexOfName answers is pushed
  // unchanged.
  const int64_t result = self.At(context.Int64At(1)).IndexOfName(name);
  context.Drop(2);
  context.PushInt64(result);
}

void TArchiveManagerScriptClass::GetNameAtIndex(TSelf& self, TContextInterface& context) {
  const std::string text = EntryOperand(self, context).GetName();
  context.Drop(2);
  context.PushString(text);
}

void TArchiveManagerScriptClass::GetFormatAtIndex(TSelf& self, TContextInterface& context) {
  const std::string text = ScriptFormatName(EntryOperand(self, context).GetFormat());
  context.Drop(2);
  context.PushString(text);
}

void TArchiveManagerScriptClass::GetDataAtIndex(TSelf& self, TContextInterface& context) {
  // The value is held in a TRef from the lookup until it has been pushed, across the Drop.
  TRef<TSLObject> value(EntryOperand(self, context).GetValue());
  context.Drop(2);
  context.PushObject(value.Get());
}

void TArchiveManagerScriptClass::GetCount(TSelf& self, TContextInterface& context) {
  const int64_t count = self.At(context.Int64At(0)).GetCount();
  context.Drop(1);
  context.PushInt64(count);
}

// Operands from the bottom: archive index, name, format name, value on top. The answer is
// GetCount() - 1, the last index after the entry is added.
void TArchiveManagerScriptClass::AddEntry(TSelf& self, TContextInterface& context) {
  TSLObject* value = context.ObjectAt(0);
  const TSLStorageFormat format = StorageFormatFromName(context.StringAt(1));
  const std::string name = context.StringAt(2);
  TSLArchive& archive = self.At(context.Int64At(3));
  archive.AddEntry(name, format, value);
  const int64_t result = archive.GetCount() - 1;
  context.Drop(4);
  context.PushInt64(result);
}

// Operands from the bottom: archive index, name, format name on top. Like AddEntry, it answers the
// last index.
void TArchiveManagerScriptClass::AddLink(TSelf& self, TContextInterface& context) {
  const TSLStorageFormat format = StorageFormatFromName(context.StringAt(0));
  const std::string name = context.StringAt(1);
  TSLArchive& archive = self.At(context.Int64At(2));
  archive.AddLink(name, format);
  const int64_t result = archive.GetCount() - 1;
  context.Drop(3);
  context.PushInt64(result);
}

void TArchiveManagerScriptClass::RemoveEntryWithName(TSelf& self, TContextInterface& context) {
  const std::string name = context.StringAt(0);
  self.At(context.Int64At(1)).RemoveEntry(name);
  context.Drop(2);
}

void TArchiveManagerScriptClass::RemoveEntryAtIndex(TSelf& self, TContextInterface& context) {
  TSLArchive& archive = self.At(context.Int64At(1));
  const int64_t entry = context.Int64At(0);
  // Called only for its bounds check; a bad index fails here before anything is removed.
  EntryAt(archive, entry);
  archive.RemoveEntryAt(static_cast<int32_t>(entry));
  context.Drop(2);
}

// Operand: the archive index; Clear is called on that archive.
void TArchiveManagerScriptClass::Clear(TSelf& self, TContextInterface& context) {
  self.At(context.Int64At(0)).Clear();
  context.Drop(1);
}

void TArchiveManagerScriptClass::Write(TSelf& self, TContextInterface& context) {
  // Calls the archive's Write; its operand is popped only if Write returns normally.
  self.At(context.Int64At(0)).Write();
  context.Drop(1);
}

}  // namespace tolvek
