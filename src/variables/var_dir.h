// A variable section: an ordered list of variables under a name, shown as an item of the
// device tree (whose view is the variable list). Sections belong to the variable service and
// live on the main scheduler with it; variables marked deleted stay until the service's next
// update pass ends, so that views of the pass still find them.
//
// Failures: "%s.CreateVar: variable with name '%s' already exists", "%s.GetVarItem: index out
// of bounds", "%s.GetVarName: VarIndex out of bounds", and the registry's lookup error for an
// unknown type name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/model_item.h"

namespace tolvek {

class TVarItem;
class TVariableService;

// Section flag bits.
enum TDirFlag : uint8_t {
  dfSystem = 1u << 0,      // "S": made by the service, not deletable by the user
  dfParameters = 1u << 1,  // "P": made from the parameter tree
  dfNew = 1u << 2,
  dfDeleted = 1u << 3,
};

class TDirItem : public TModelItemOwner {
public:
  // Hangs its item under `parent` (none in tests without a model).
  TDirItem(TVariableService& service, std::string name, uint8_t flags, TModelItem* parent);
  ~TDirItem() override;
  TDirItem(const TDirItem&) = delete;
  TDirItem& operator=(const TDirItem&) = delete;

  const char* ClassName() const { return "TDirItem"; }

  // Creates a variable of the registered class `typeName` with a unique name, appended
  // (position -1) or inserted after the variable at `position`.
  TVarItem& CreateVar(const std::string& name, const std::string& typeName, bool isUser, int position = -1);
  // A user variable of the same class after `source`, named like it up to "(" followed by
  // "(n)" with the first free n, at the next address: the next bit for a boolean (after bit F
  // bit 0 of the following word), else the address plus the data size. Only the low 16 bits
  // of the address count up.
  TVarItem& CopyVar(const TVarItem& source);
  TVarItem* FindVar(const std::string& name) const;
  int VarCount() const { return static_cast<int>(vars_.size()); }
  TVarItem& GetVarItem(int index) const;
  const std::string& GetVarName(int index) const;
  int IndexOf(const TVarItem& var) const;
  // Marks every variable deleted.
  void ClearSection();
  // Marks every variable and the section deleted.
  void DeleteSection();
  // Frees the variables marked deleted and clears the period's marks.
  void Purge();

  // `name`, or for an empty name "UserVar", "UserVar2", ...; a name another live variable has
  // raises (`renaming` is the variable taking it, which does not count).
  std::string UniqueName(const std::string& name, const TVarItem* renaming) const;

  TVariableService& Service() const { return service_; }
  TModelItem* TreeNode() const { return node_; }
  std::string Name;
  uint8_t Flags = 0;
  bool HasRequests = false;

private:
  TVariableService& service_;
  TModelItem* node_ = nullptr;
  std::vector<std::unique_ptr<TVarItem>> vars_;
};

}  // namespace tolvek
