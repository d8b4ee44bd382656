// The directory classes: nodes that group others and show themselves as items of the device's
// tree model. An item's attribute byte carries the read and write marks of the node's
// permission; it is shown only to a user who may read the node.
//
// The root of a device's tree (no record, listed as "_ROOT", permission 0x55) and the
// record-less class directories are made by the service; the capability directory holds a
// short text that is read and written by address.
#pragma once

#include <cstdint>
#include <string>

#include "parameters/parameter.h"

namespace tolvek {

class TGenericDirParameter : public TParameter {
public:
  // Image indices of the directory items.
  static constexpr int kImageRoot = 20;
  static constexpr int kImageDirectory = 21;
  static constexpr int kImageCheck = 22;
  static constexpr int kImageRadio = 23;

  TGenericDirParameter(TParameterOwner& owner, TSLNamedCollection* record, int imageIndex);
  // Releases the tree item.
  ~TGenericDirParameter() override;

  const char* ClassName() const override { return "TGenericDirParameter"; }

  // Also hangs a directory child's item under this node's.
  void AddChild(std::unique_ptr<TParameter> child) override;
  TModelItem* TreeNode() const override { return treeNode_; }
  // Shows or hides the item; an item stays hidden from a user who may not read the node.
  void ShowTreeNode(bool visible);
  // Caption, read/write marks and shown state of the item from the node's fields.
  void RefreshTreeNode();

private:
  TModelItem* treeNode_ = nullptr;
};

class TRootDirParameter : public TGenericDirParameter {
public:
  explicit TRootDirParameter(TParameterOwner& owner);
  const char* ClassName() const override { return "TRootDirParameter"; }
};

class TDirectoryParameter : public TGenericDirParameter {
public:
  TDirectoryParameter(TParameterOwner& owner, TSLNamedCollection* record)
      : TGenericDirParameter(owner, record, kImageDirectory) {}
  const char* ClassName() const override { return "TDirectoryParameter"; }
};

class TClassDirParameter : public TGenericDirParameter {
public:
  // Without a record: extension "cfg", the root's image, visible at once.
  TClassDirParameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TClassDirParameter"; }

  std::string FileExtension;
};

// A directory with a text value, read (0x34) and written (0x35) at RomAddress. The drive's
// field holds MaxSize bytes with the terminator, so at most MaxSize - 1 characters are kept.
class TCapDirParameter : public TGenericDirParameter {
public:
  TCapDirParameter(TParameterOwner& owner, TSLNamedCollection* record);
  const char* ClassName() const override { return "TCapDirParameter"; }

  void GetValueText(std::string& value, std::string& unit, uint8_t unitSystem) override;
  void SetValueText(const std::string& text, uint8_t) override { SetStrValue(text); }
  std::string GetStrValue() override;
  void SetStrValue(const std::string& text) override;
  void LoadDefault(uint8_t) override { SetStrValue(Default); }
  bool Commit() override;
  bool SendUpdate(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeUpdate(TTalkActor& actor, TTalkLink& talk) override;
  bool SendModify(TTalkActor& actor, TTalkLink& talk, TCompletion completion) override;
  bool TakeModify(TTalkActor& actor, TTalkLink& talk) override;

  std::string Default;
  uint8_t MaxSize = 0;
  std::string Pending;
  std::string Current;
};

}  // namespace tolvek
