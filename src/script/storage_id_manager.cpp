/*
 * Keeps the list of registered sources, where an ID is the list position plus one and a deleted
 * slot stays in place so later IDs keep their numbers. Register reuses a name's ID, then the first
 * deleted slot, before growing the list. GetIDInfo, SourceName and SourceText all reject 0, IDs
 * past the list and deleted slots. SourceText prefers the text kept with the entry and otherwise
 * reads the named file whole.
 */
#include "script/storage_id_manager.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/text_format.h"

namespace tolvek {

uint16_t TStorageIDManager::Register(const std::string& name, TSLObject* value) {
  uint16_t id = 0;
  if (FindID(name, id)) {
    // Registering a name again keeps its ID; a null value leaves the stored value as it was.
    if (value) entries_[id - 1].Value = value;
    return id;
  }
  // Example: with IDs 1 and 3 live and slot 2 deleted, a new name gets ID 2.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Deleted) {
      entries_[i] = TStorageIDInfo{name, value, false};
      return static_cast<uint16_t>(i + 1);
    }
  // IDs are 16 bit: a process that somehow registered 65535 sources shares the last one rather
  // than wrapping onto ID 0, which means "not registered".
  if (entries_.size() >= 0xFFFF) {
    entries_.back() = TStorageIDInfo{name, value, false};
    return 0xFFFF;
  }
  entries_.push_back(TStorageIDInfo{name, value, false});
  return static_cast<uint16_t>(entries_.size());
}

TStorageIDInfo& TStorageIDManager::GetIDInfo(uint16_t id) {
  if (id == 0 || id > entries_.size())
    throw EError(StrFormat("%s.GetIDInfo: ID %d does not exist", ClassName(), id));
  TStorageIDInfo& info = entries_[id - 1];
  if (info.Deleted) throw EError(StrFormat("%s.GetIDInfo: ID %d was deleted", ClassName(), id));
  return info;
}

bool TStorageIDManager::FindID(const std::string& name, uint16_t& id) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!entries_[i].Deleted && entries_[i].Name == name) {
      id = static_cast<uint16_t>(i + 1);
      return true;
    }
  return false;
}

void TStorageIDManager::Unregister(uint16_t id) {
  if (id == 0 || id > entries_.size()) return;
  // The slot is cleared and marked deleted rather than erased, so the IDs of later entries do not
  // shift; an out-of-range ID is ignored.
  entries_[id - 1] = TStorageIDInfo{{}, nullptr, true};
}

bool TStorageIDManager::SourceText(uint16_t id, std::string& text) {
  if (id == 0 || id > entries_.size() || entries_[id - 1].Deleted) return false;
  const TStorageIDInfo& info = entries_[id - 1];
  if (info.HasText) {
    text = info.Text;
    return true;
  }
  if (info.Name.empty() || !FileExists(info.Name)) return false;
  // Binary mode keeps CR bytes, so the text is the file's exact bytes.
  std::ifstream in(std::filesystem::path(NativePath(info.Name)), std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A read that fails part way reports false, though text may already hold part of the file.
  return !in.bad();
}

std::string TStorageIDManager::SourceName(uint16_t id) {
  if (id == 0 || id > entries_.size() || entries_[id - 1].Deleted) return {};
  return entries_[id - 1].Name;
}

}  // namespace tolvek
