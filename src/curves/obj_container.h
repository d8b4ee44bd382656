// An object set: data objects of any registered type, owned, in order, with unique names and
// their tree items under the set's item.
//
// Main thread only. Failures: "TObjContainer.GetObjectAtIndex: index out of bounds." (also for
// InsertObject and DeleteObject), the type list's refusal of an unknown type, the object's own
// CreateOpen error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "curves/data_object.h"

namespace tolvek {

class TModelItem;

class TObjContainer {
public:
  static constexpr uint32_t kObjectDeleted = 4;

  // `treeItem` (borrowed, may be null) receives the objects' items.
  explicit TObjContainer(TModelItem* treeItem = nullptr) : treeItem_(treeItem) {}
  ~TObjContainer();
  TObjContainer(const TObjContainer&) = delete;
  TObjContainer& operator=(const TObjContainer&) = delete;

  const char* ClassName() const { return "TObjContainer"; }

  int ObjectCount() const { return static_cast<int>(objects_.size()); }
  TEloDataObject& GetObjectAtIndex(int index) const;
  int IndexOfName(const std::string& name) const;
  bool NameExists(const std::string& name) const { return IndexOfName(name) >= 0; }
  // Makes the name unique, sets it and inserts at `index` (0..count).
  TEloDataObject& InsertObject(int index, std::unique_ptr<TEloDataObject> object);
  // Re-creates an object through the type list and appends it.
  TEloDataObject& AddFromStored(TSLDictionary& info, TSLDictionary& data);
  void DeleteObject(int index);
  void ClearModified();

  uint32_t ModifiedFlags() const { return modifiedFlags_; }
  bool Modified() const { return modified_; }
  const std::string& Name() const { return name_; }
  TModelItem* TreeItem() const { return treeItem_; }

private:
  void CheckIndex(int index, int high, const char* operation) const;

  uint32_t modifiedFlags_ = 0;
  std::vector<std::unique_ptr<TEloDataObject>> objects_;
  TModelItem* treeItem_;
  int version_ = 1;
  bool modified_ = false;
  bool changed_ = false;
  std::string type_ = "OBJECT_SET";
  std::string name_ = "Untitled";
};

}  // namespace tolvek
