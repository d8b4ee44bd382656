/*
 * Holds a configuration as a tree of script dictionaries and resolves backslash paths through
 * Parent, which walks every component but the last and returns the dictionary holding the last
 * one. The getters walk without creating anything, while SetKey creates missing intermediate
 * dictionaries. Loading and saving go through the storage manager's objects.
 */
#include "runtime/program_registry.h"

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"

namespace tolvek {

TProgramRegistry::TProgramRegistry() : root_(MakeRef<TSLDictionary>()) {}

void TProgramRegistry::LoadFromStorage(TStorageManager& storage, const std::string& url) {
  root_ = MakeRef<TSLDictionary>();
  TSLStorageObject* object = storage.GetObject(url);
  // The root takes a reference to a loaded dictionary; anything else leaves the empty root made
  // just above.
  if (auto* dictionary = dynamic_cast<TSLDictionary*>(object->GetData())) root_ = dictionary;
}

void TProgramRegistry::SaveToStorage(TStorageManager& storage, const std::string& url) {
  TSLStorageObject* object = storage.CreateObject(url);
  object->SetData(root_.Get());
  object->Save();
}

TSLDictionary* TProgramRegistry::Parent(const std::string& path, bool create,
                                        std::string& lastKey) {
  TSLDictionary* dictionary = root_.Get();
  size_t start = 0;
  // Example: "A\B\C" walks keys "A" and "B" in the loop and leaves "C" as lastKey. A path without
  // a backslash skips the loop and uses the root.
  for (size_t sep = path.find('\\'); sep != std::string::npos; sep = path.find('\\', start)) {
    std::string key = path.substr(start, sep - start);
    start = sep + 1;
    // A newly created dictionary is empty, so once creation starts on a path, every later
    // component is created as well.
    if (create && !dictionary->Known(key)) {
      TRef<TSLDictionary> created = MakeRef<TSLDictionary>();
      dictionary->AddObject(key, created.Get());
      dictionary = created.Get();
      continue;
    }
    TSLDictionary* next =
        dictionary->Known(key) ? dynamic_cast<TSLDictionary*>(dictionary->GetObjWithName(key))
                               : nullptr;
    // An existing key that is not a dictionary fails the same way as a missing one.
    if (!next) throw EError(StrFormat("%s: key %s not found", ClassName(), path));
    dictionary = next;
  }
  lastKey = path.substr(start);
  return dictionary;
}

TSLObject* TProgramRegistry::GetKey(const std::string& path) {
  std::string lastKey;
  return Parent(path, false, lastKey)->GetObjWithName(lastKey);
}

void TProgramRegistry::SetKey(const std::string& path, TSLObject* value) {
  std::string lastKey;
  Parent(path, true, lastKey)->AddObject(lastKey, value);
}

TSLDictionary* TProgramRegistry::GetDirKey(const std::string& path) {
  auto* dictionary = dynamic_cast<TSLDictionary*>(GetKey(path));
  if (!dictionary) throw EError(StrFormat("%s.GetDirKey: key %s not found", ClassName(), path));
  return dictionary;
}

void TProgramRegistry::SetStringKey(const std::string& path, const std::string& text) {
  CastObj<TSLString>(GetKey(path))->SetText(text);
}

}  // namespace tolvek
