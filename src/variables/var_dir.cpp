// Sections: variable creation, naming and the deletion marks.
#include "variables/var_dir.h"

#include <algorithm>

#include "devices/model_manager.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "variables/var_item.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tolvek {

namespace {
constexpr int kSectionImage = 35;
}

// Without a parent, no tree node is made and node_ stays null.
TDirItem::TDirItem(TVariableService& service, std::string name, uint8_t flags, TModelItem* parent)
    : Name(std::move(name)), Flags(flags), service_(service) {
  if (!parent) return;
  TModelUpdate bracket(parent->Model());
  // The node's data is this section, and its list view factory makes selecting the node show the
  // section's variables.
  node_ = &parent->Model().NewItem<TModelItem>(this);
  node_->SetCaption(Name);
  node_->SetImageIndex(kSectionImage);
  node_->SetViewFactory(TVariableManager::ListViewFactory());
  parent->AddChild(*node_);
}

TDirItem::~TDirItem() {
  // The variables go before the tree node is unhooked and released.
  vars_.clear();
  if (node_) {
    TModelUpdate bracket(node_->Model());
    if (node_->Parent()) node_->Parent()->RemoveChild(*node_);
    node_->ReleaseItem();
  }
}

// Deleted variables and the one being renamed never count as taken. With UserVar and UserVar2
// taken, an empty name yields UserVar3; a given name that is taken throws instead.
std::string TDirItem::UniqueName(const std::string& name, const TVarItem* renaming) const {
  auto taken = [&](const std::string& candidate) {
    return std::any_of(vars_.begin(), vars_.end(), [&](const auto& var) {
      return var.get() != renaming && !var->Has(vmDeleted) && var->Name() == candidate;
    });
  };
  if (name.empty()) {
    if (!taken("UserVar")) return "UserVar";
    for (int n = 2;; ++n)
      if (!taken("UserVar" + std::to_string(n))) return "UserVar" + std::to_string(n);
  }
  if (taken(name)) throw EError(StrFormat("%s.CreateVar: variable with name '%s' already exists", ClassName(), name));
  return name;
}

TVarItem& TDirItem::CreateVar(const std::string& name, const std::string& typeName, bool isUser, int position) {
  TVariableManager* manager = TVariableManager::Current();
  if (!manager) throw EError(std::string(ClassName()) + ".CreateVar: no variable manager");
  const TVariableClass& varClass = manager->GetVariableClass(typeName);
  // The name is checked before anything is created, so a duplicate leaves the section unchanged.
  const std::string unique = UniqueName(name, nullptr);
  std::unique_ptr<TVarItem> var = varClass.Create(&service_, isUser, this);
  var->SetName(unique);
  var->VarType = manager->RegistryName(typeName);
  // The new variable starts marked new, without a pending attribute change.
  var->Mark(vmNew);
  var->Unmark(vmAttrChanged);
  TVarItem& made = *var;
  // A position of -1, or one past the end, appends. Otherwise the variable goes after that index:
  // position 2 of 5 variables puts it at index 3.
  if (position < 0 || position >= VarCount()) vars_.push_back(std::move(var));
  else vars_.insert(vars_.begin() + position + 1, std::move(var));
  service_.ChangeFlags |= 0x02;
  return made;
}

TVarItem& TDirItem::CopyVar(const TVarItem& source) {
  // The base is the name up to the first '(', so copying "Temp(1)" tries "Temp(1)", "Temp(2)" and
  // so on. The first name FindVar does not find is used.
  const std::string base = source.Name().substr(0, source.Name().find('('));
  std::string name;
  for (int n = 1;; ++n) {
    name = base + "(" + std::to_string(n) + ")";
    if (!FindVar(name)) break;
  }
  // By default the copy's address follows the source by the size of the source's data.
  uint32_t offset = static_cast<uint32_t>(source.GetData().size());
  uint8_t bit = 0;
  if (source.TypeNumber() == vtBool16) {
    // For Bool16 the copy takes the next bit. Bits 0 to 14 stay in the same word (offset 0); bit
    // 15 wraps to bit 0 of the next word.
    bit = static_cast<uint8_t>((source.BitAddress + 1) & 0xF);
    offset = bit == 0 ? offset : 0;
  }
  // Only the low 16 bits advance, and they wrap within the high half: 0x0001FFFE plus 4 gives
  // 0x00010002.
  const uint32_t address = (source.Address & 0xFFFF0000u) | ((source.Address + offset) & 0xFFFFu);
  // The copy is inserted right after its source.
  TVarItem& copy = CreateVar(name, source.VarType, true, IndexOf(source));
  if (auto* text = dynamic_cast<TStringVarItem*>(&copy)) text->SetMaxSize(source.MaxSize);
  copy.DisplayMode = source.DisplayMode;
  copy.Scale = source.Scale;
  copy.Offset = source.Offset;
  copy.UnitStr = source.UnitStr;
  copy.Unit = source.Unit;
  copy.SetAddressText(FormatVarAddress(address, source.TypeNumber() == vtBool16, bit));
  return copy;
}

TVarItem* TDirItem::FindVar(const std::string& name) const {
  for (const auto& var : vars_)
    if (!var->Has(vmDeleted) && var->Name() == name) return var.get();
  return nullptr;
}

TVarItem& TDirItem::GetVarItem(int index) const {
  if (index < 0 || index >= VarCount()) throw EError(std::string(ClassName()) + ".GetVarItem: index out of bounds");
  return *vars_[static_cast<size_t>(index)];
}

const std::string& TDirItem::GetVarName(int index) const {
  if (index < 0 || index >= VarCount()) throw EError(std::string(ClassName()) + ".GetVarName: VarIndex out of bounds");
  return vars_[static_cast<size_t>(index)]->Name();
}

int TDirItem::IndexOf(const TVarItem& var) const {
  for (size_t i = 0; i < vars_.size(); ++i)
    if (vars_[i].get() == &var) return static_cast<int>(i);
  return -1;
}

void TDirItem::ClearSection() {
  for (const auto& var : vars_) var->Mark(vmDeleted);
  // An empty section leaves the service's change flags untouched.
  if (!vars_.empty()) service_.ChangeFlags |= 0x04;
}

void TDirItem::DeleteSection() {
  ClearSection();
  Flags |= dfDeleted;
  // Bit 0x08 is the one on which the section list view rebuilds.
  service_.ChangeFlags |= 0x08;
}

void TDirItem::Purge() {
  // A variable with a request on its way keeps its place until the answer is taken.
  vars_.erase(std::remove_if(vars_.begin(), vars_.end(),
                             [](const auto& var) {
                               // Only deleted variables with no read or write pending are removed.
                               return var->Has(vmDeleted) && !var->Has(vmReadPending | vmWritePending);
                             }),
              vars_.end());
  // The survivors and the section lose their new and changed marks, so each mark covers one pass
  // only.
  for (const auto& var : vars_) var->Unmark(vmNew | vmAttrChanged | vmValueChanged);
  Flags &= static_cast<uint8_t>(~dfNew);
}

}  // namespace tolvek
