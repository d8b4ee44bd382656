// The data object base and the type list.
#include "curves/data_object.h"

#include "curves/axo_table.h"
#include "curves/curve.h"
#include "curves/curve_manager.h"
#include "devices/model_item.h"
#include "devices/model_manager.h"
#include "platform/error.h"
#include "script/sl_dictionary.h"

namespace tolvek {

namespace {
// The type list that Current() returns: the first one constructed, while it lives.
TEloDataTypeList* currentTypeList = nullptr;
}

TEloDataObject::TEloDataObject(int imageModified, int imageNotModified, int version)
    : version_(version), imageModified_(imageModified), imageNotModified_(imageNotModified) {}

// Releasing the item here keeps the model from showing an item for a destroyed object.
TEloDataObject::~TEloDataObject() {
  if (treeItem_) treeItem_->ReleaseItem();
}

void TEloDataObject::WriteInfo(TSLDictionary& info) const {
  info.SetStrWithName("Type", GetTypeName());
  info.SetInt64WithName("Version", version_);
  info.SetStrWithName("Name", name_);
}

// An equal name returns early, so a no-op rename neither recaptions nor marks the object modified.
void TEloDataObject::SetName(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  if (treeItem_) treeItem_->SetCaption(name_);
  SetModified(true);
}

void TEloDataObject::SetModified(bool flag) {
  // Worked cases: SetModified(true) always gives changed; SetModified(false) gives changed when
  // modified_ was true and not changed when it was already false.
  changed_ = flag || flag != modified_;
  modified_ = flag;
  if (treeItem_) treeItem_->SetImageIndex(flag ? imageModified_ : imageNotModified_);
}

// Made once: later calls return the existing item, even when given another model.
TModelItem& TEloDataObject::MakeTreeItem(TModelManager& model) {
  if (!treeItem_) {
    treeItem_ = &model.NewItem<TModelItem>();
    treeItem_->SetCaption(name_);
    treeItem_->SetImageIndex(modified_ ? imageModified_ : imageNotModified_);
  }
  return *treeItem_;
}

// A second list built while the first lives is never current.
TEloDataTypeList::TEloDataTypeList() {
  if (!currentTypeList) currentTypeList = this;
}

// Only the current list resets the pointer, so destroying a non-current list leaves Current() as
// it was.
TEloDataTypeList::~TEloDataTypeList() {
  if (currentTypeList == this) currentTypeList = nullptr;
}

TEloDataTypeList* TEloDataTypeList::Current() noexcept { return currentTypeList; }

// Duplicates are found by a linear FindType over the registered names.
void TEloDataTypeList::RegisterType(const std::string& typeName, TDataObjectOpen open) {
  if (FindType(typeName)) throw EError("EloDataType already registered");
  types_.emplace_back(typeName, std::move(open));
}

const TDataObjectOpen* TEloDataTypeList::FindType(const std::string& typeName) const {
  for (const auto& [name, open] : types_)
    if (name == typeName) return &open;
  return nullptr;
}

void TEloDataTypeList::RegisterStandardTypes() {
  RegisterType(TCurve::kTypeName, [](TSLDictionary& info, TSLDictionary& data) -> std::unique_ptr<TEloDataObject> {
    // Stored curves are opened with the curve manager's actual version.
    return TCurve::CreateOpen(info, data, TCurveManager::ActualVersion());
  });
  RegisterType(TAxoTable::kTypeName, [](TSLDictionary& info, TSLDictionary& data) -> std::unique_ptr<TEloDataObject> {
    return TAxoTable::CreateOpen(info, data);
  });
}

}  // namespace tolvek
