// The variable class registry and the view settings.
#include "variables/variable_manager.h"

#include <algorithm>

#include "devices/view_factory_registry.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/name_compare.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "variables/var_item.h"

namespace tolvek {

namespace {
// The newest live manager; each manager remembers the one before it, so the pointers form a stack.
TVariableManager* current = nullptr;
}

TVariableManager::TVariableManager() : previous_(current) { current = this; }

TVariableManager::~TVariableManager() {
  // Pops only if this manager is on top; destroying an older one leaves Current unchanged.
  if (current == this) current = previous_;
}

TVariableManager* TVariableManager::Current() noexcept { return current; }

TApplicationViewFactory* TVariableManager::ListViewFactory() { return ViewFactories().Find(kListViewKind); }
TApplicationViewFactory* TVariableManager::SectionViewFactory() { return ViewFactories().Find(kSectionViewKind); }

// Registering any of these names a second time throws, so this runs once per manager.
void TVariableManager::RegisterStandardClasses() {
  RegisterVariableClass("UInt16", VariableClassOf<TUInt16VarItem>());
  RegisterVariableClass("SInt16", VariableClassOf<TSInt16VarItem>());
  RegisterVariableClass("UInt32", VariableClassOf<TUInt32VarItem>());
  RegisterVariableClass("SInt32", VariableClassOf<TSInt32VarItem>());
  RegisterVariableClass("UInt48", VariableClassOf<TUInt48VarItem>());
  RegisterVariableClass("SInt48", VariableClassOf<TSInt48VarItem>());
  RegisterVariableClass("Bool16", VariableClassOf<TBool16VarItem>());
  RegisterVariableClass("String", VariableClassOf<TStringVarItem>());
  RegisterVariableClass("Float32", VariableClassOf<TFloat32VarItem>());
}

// Binary search over classes_, kept sorted by CompareNames; returns the insert position and
// whether the entry there matches under SameName, so a name past every entry gives (size, false).
std::pair<size_t, bool> TVariableManager::Find(const std::string& name) const {
  auto at = std::lower_bound(classes_.begin(), classes_.end(), name,
                             [](const auto& entry, const std::string& key) { return CompareNames(entry.first, key) < 0; });
  return {static_cast<size_t>(at - classes_.begin()), at != classes_.end() && SameName(at->first, name)};
}

void TVariableManager::RegisterVariableClass(const std::string& name, TVariableClass variableClass) {
  auto [index, found] = Find(name);
  if (found)
    throw EError(StrFormat("%s.RegisterVariableClass: variable class with name %s already registered", ClassName(), name));
  // Inserting at the found position keeps classes_ sorted for the next Find.
  classes_.insert(classes_.begin() + static_cast<std::ptrdiff_t>(index), {name, std::move(variableClass)});
}

const TVariableClass& TVariableManager::GetVariableClass(const std::string& name) const {
  auto [index, found] = Find(name);
  if (!found) throw EError(StrFormat("%s.GetVariableClass: variable class with name %s doesn't exist", ClassName(), name));
  return classes_[index].second;
}

// Returns the key as stored, which may differ from the argument wherever SameName accepts both.
const std::string& TVariableManager::RegistryName(const std::string& name) const {
  auto [index, found] = Find(name);
  if (!found) throw EError(StrFormat("%s.GetVariableClass: variable class with name %s doesn't exist", ClassName(), name));
  return classes_[index].first;
}

void TVariableManager::LoadSettings(TSLDictionary* section) {
  // No section or no "DisplayInfo" keeps all defaults.
  if (!section || !section->Known("DisplayInfo")) return;
  auto* info = CastObj<TSLNamedCollection>(section->GetObjWithName("DisplayInfo"));
  if (info->Known("ShowDetails")) ShowDetails = info->GetBoolWithName("ShowDetails");
  if (!info->Known("WidthsArray")) return;
  auto* widths = CastObj<TSLArray>(info->GetObjWithName("WidthsArray"));
  // Reads at most kColumnCount widths: with seven records only the first five are used, with three
  // the last two columns keep their values.
  for (int32_t i = 0; i < widths->GetCount() && i < kColumnCount; ++i)
    ColumnWidths[i] = static_cast<int>(CastObj<TSLNamedCollection>(widths->GetObjAtIndex(i))->GetInt64WithName("Width"));
}

}  // namespace tolvek
