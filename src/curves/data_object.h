// Storable data objects: objects a type list re-creates from their stored "Info" and "Data"
// dictionaries (curves, Axo tables), and the type list itself.
//
// Main thread only. An object owns its tree item (made when a container or service attaches it
// to a model, released with the object). The type list is one per process, made at start-up
// before any configuration is loaded; `Current` answers it (or none).
// Failures: "EloDataType already registered" for a second registration of a type name; the
// container's loading raises "<container class>.AddFromStored: unknown data object type '<type>'".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvek {

class TModelItem;
class TModelManager;
class TSLDictionary;

class TEloDataObject {
public:
  TEloDataObject(int imageModified, int imageNotModified, int version);
  virtual ~TEloDataObject();
  TEloDataObject(const TEloDataObject&) = delete;
  TEloDataObject& operator=(const TEloDataObject&) = delete;

  virtual const char* ClassName() const = 0;
  // The type name stored as "Info" "Type".
  virtual std::string GetTypeName() const = 0;
  // Adds "Type", "Version" and "Name".
  virtual void WriteInfo(TSLDictionary& info) const;
  // Adds the object's own data keys.
  virtual void WriteData(TSLDictionary& data) const = 0;

  const std::string& Name() const { return name_; }
  // A different name is stored, captions the tree item and marks the object modified.
  void SetName(const std::string& name);
  // changed := flag or (flag ≠ modified); the tree item's image follows the flag.
  void SetModified(bool flag);
  bool Modified() const { return modified_; }
  bool Changed() const { return changed_; }
  void ClearChanged() { changed_ = false; }
  int Version() const { return version_; }

  // Makes the tree item in `model` (once), captioned with the name.
  TModelItem& MakeTreeItem(TModelManager& model);
  TModelItem* TreeItem() const { return treeItem_; }

protected:
  int version_;

private:
  int imageModified_, imageNotModified_;
  bool modified_ = false;
  bool changed_ = false;
  std::string name_;
  TModelItem* treeItem_ = nullptr;
};

// Re-creates an object from its stored dictionaries (raising its own CreateOpen errors).
using TDataObjectOpen = std::function<std::unique_ptr<TEloDataObject>(TSLDictionary& info, TSLDictionary& data)>;

class TEloDataTypeList {
public:
  TEloDataTypeList();
  ~TEloDataTypeList();
  TEloDataTypeList(const TEloDataTypeList&) = delete;
  TEloDataTypeList& operator=(const TEloDataTypeList&) = delete;
  static TEloDataTypeList* Current() noexcept;

  void RegisterType(const std::string& typeName, TDataObjectOpen open);
  // The opener of exactly that type name, or none.
  const TDataObjectOpen* FindType(const std::string& typeName) const;
  // Registers curves and Axo tables, in that order.
  void RegisterStandardTypes();

private:
  std::vector<std::pair<std::string, TDataObjectOpen>> types_;
};

}  // namespace tolvek
