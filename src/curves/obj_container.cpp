// The object set.
#include "curves/obj_container.h"

#include "curves/unique_name.h"
#include "devices/model_item.h"
#include "devices/model_manager.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_dictionary.h"

namespace tolvek {

// The objects, and with them their tree items, are released in one model update; this happens only
// when there is a tree item and something to release.
TObjContainer::~TObjContainer() {
  if (treeItem_ && !objects_.empty()) {
    TModelUpdate update(treeItem_->Model());
    objects_.clear();
  }
}

// `high` is inclusive: reads and deletes pass count-1, InsertObject passes count so that appending
// is allowed.
void TObjContainer::CheckIndex(int index, int high, const char* operation) const {
  if (index < 0 || index > high) throw EError(StrFormat("%s.%s: index out of bounds.", ClassName(), operation));
}

TEloDataObject& TObjContainer::GetObjectAtIndex(int index) const {
  CheckIndex(index, ObjectCount() - 1, "GetObjectAtIndex");
  return *objects_[static_cast<size_t>(index)];
}

int TObjContainer::IndexOfName(const std::string& name) const {
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i]->Name() == name) return static_cast<int>(i);
  return -1;
}

TEloDataObject& TObjContainer::InsertObject(int index, std::unique_ptr<TEloDataObject> object) {
  // With 3 objects, index 0..3 is accepted. The error text names GetObjectAtIndex here as well.
  CheckIndex(index, ObjectCount(), "GetObjectAtIndex");
  // The name is made unique before the object is in the set, so it never collides with itself.
  object->SetName(MakeUniqueName(object->Name(), [this](const std::string& name) { return NameExists(name); }));
  // The reference is taken before the move; the vector then owns the object.
  TEloDataObject& inserted = *object;
  if (treeItem_) {
    TModelUpdate update(treeItem_->Model());
    // The tree item goes to the same index, so tree order follows set order.
    treeItem_->InsertChild(index, inserted.MakeTreeItem(treeItem_->Model()));
  }
  objects_.insert(objects_.begin() + index, std::move(object));
  return inserted;
}

TEloDataObject& TObjContainer::AddFromStored(TSLDictionary& info, TSLDictionary& data) {
  const std::string type = info.Known("Type") ? info.GetStrWithName("Type") : std::string();
  // Without a current type list, every stored type is refused with the unknown-type error.
  TEloDataTypeList* types = TEloDataTypeList::Current();
  const TDataObjectOpen* open = types ? types->FindType(type) : nullptr;
  if (!open) throw EError(StrFormat("%s.AddFromStored: unknown data object type '%s'", ClassName(), type));
  return InsertObject(ObjectCount(), (*open)(info, data));
}

void TObjContainer::DeleteObject(int index) {
  CheckIndex(index, ObjectCount() - 1, "GetObjectAtIndex");
  if (treeItem_) {
    TModelUpdate update(treeItem_->Model());
    objects_.erase(objects_.begin() + index);
  } else {
    objects_.erase(objects_.begin() + index);
  }
  // Recorded in the flags because a deleted object leaves no changed object behind.
  modifiedFlags_ |= kObjectDeleted;
  changed_ = true;
  modified_ = true;
}

// Clears the flags and each object's changed mark; the set's own modified_ and changed_ are left
// as they are.
void TObjContainer::ClearModified() {
  modifiedFlags_ = 0;
  for (auto& object : objects_) object->ClearChanged();
}

}  // namespace tolvek
