// For fuzz targets that decode script values: empties every composite reachable from a root,
// so that cyclic graphs (which reference counting cannot free) do not show up as leaks.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "script/sl_collection.h"
#include "script/sl_record.h"

namespace tolvek::fuzz {

inline void BreakCycles(TSLObject* root) {
  std::vector<TRef<TSLComposite>> found;
  std::unordered_set<TSLObject*> seen;
  std::vector<TSLObject*> todo{root};
  while (!todo.empty()) {
    TSLObject* obj = todo.back();
    todo.pop_back();
    auto* composite = dynamic_cast<TSLComposite*>(obj);
    if (!composite || !seen.insert(obj).second) continue;
    found.emplace_back(composite);
    if (auto* record = dynamic_cast<TSLRecord*>(composite)) {
      todo.push_back(record->GetType());
      todo.push_back(record->GetValues());
    } else if (auto* collection = dynamic_cast<TSLCollection*>(composite)) {
      for (int32_t i = 0; i < collection->GetCount(); ++i) todo.push_back(collection->GetObjAtIndex(i));
    }
  }
  TRef<TSLRecord> empty = MakeRef<TSLRecord>();
  for (auto& composite : found) {
    if (auto* record = dynamic_cast<TSLRecord*>(composite.Get())) record->AssignObject(empty.Get());
    else if (auto* collection = dynamic_cast<TSLCollection*>(composite.Get())) collection->Clear();
  }
}

}  // namespace tolvek::fuzz
