// The parameter class registry and the view settings.
#include "parameters/parameter_manager.h"

#include <algorithm>

#include "parameters/bool_parameters.h"
#include "parameters/dir_parameters.h"
#include "parameters/int_parameters.h"
#include "parameters/selection_parameters.h"
#include "parameters/string_parameters.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/name_compare.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"

namespace tolvek {

namespace {
// The top of a stack of managers. Each constructor pushes itself, and each destructor pops itself
// if it is on top.
TParameterManager* current = nullptr;
}

// The previous current manager is kept so that destroying this one restores it. Example: make A,
// then B; Current() is B; destroying B makes it A again.
TParameterManager::TParameterManager() : previous_(current) { current = this; }

// A manager destroyed while another is newer leaves current as it is.
TParameterManager::~TParameterManager() {
  if (current == this) current = previous_;
}

TParameterManager* TParameterManager::Current() noexcept { return current; }

// Registration order does not matter for lookup, because RegisterParameterClass keeps classes_
// sorted. A second call raises on the first name, which is already present.
void TParameterManager::RegisterStandardClasses() {
  RegisterParameterClass("UInt16", ParameterClassOf<TUInt16Parameter>());
  RegisterParameterClass("SInt16", ParameterClassOf<TSInt16Parameter>());
  RegisterParameterClass("UInt32", ParameterClassOf<TUInt32Parameter>());
  RegisterParameterClass("SInt32", ParameterClassOf<TSInt32Parameter>());
  RegisterParameterClass("UInt48", ParameterClassOf<TUInt48Parameter>());
  RegisterParameterClass("SInt48", ParameterClassOf<TSInt48Parameter>());
  RegisterParameterClass("Directory", ParameterClassOf<TDirectoryParameter>());
  RegisterParameterClass("Bool16", ParameterClassOf<TBool16Parameter>());
  RegisterParameterClass("String", ParameterClassOf<TStringParameter>());
  RegisterParameterClass("CheckDir16", ParameterClassOf<TCheckDir16Parameter>());
  RegisterParameterClass("CheckChild", ParameterClassOf<TCheckChildParameter>());
  RegisterParameterClass("RadioDir16", ParameterClassOf<TRadioDir16Parameter>());
  RegisterParameterClass("RadioChild", ParameterClassOf<TRadioChildParameter>());
  RegisterParameterClass("ClassDir", ParameterClassOf<TClassDirParameter>());
  RegisterParameterClass("EnumDir16", ParameterClassOf<TEnumDir16Parameter>());
  RegisterParameterClass("EnumChild", ParameterClassOf<TEnumChildParameter>());
  RegisterParameterClass("RadioDirBit", ParameterClassOf<TRadioDirBitParameter>());
  RegisterParameterClass("RadioChildBit", ParameterClassOf<TRadioChildBitParameter>());
  RegisterParameterClass("CapDir", ParameterClassOf<TCapDirParameter>());
}

// Binary search over classes_, which is sorted by CompareNames. It returns the insertion position
// and whether the entry there matches by SameName. An empty registry gives {0, false}.
std::pair<size_t, bool> TParameterManager::Find(const std::string& name) const {
  auto at = std::lower_bound(classes_.begin(), classes_.end(), name,
                             [](const auto& entry, const std::string& key) { return CompareNames(entry.first, key) < 0; });
  return {static_cast<size_t>(at - classes_.begin()), at != classes_.end() && SameName(at->first, name)};
}

// Inserting at Find's position keeps classes_ sorted, which the binary search in Find depends on.
void TParameterManager::RegisterParameterClass(const std::string& name, TParameterClass parameterClass) {
  auto [index, found] = Find(name);
  if (found)
    throw EError(StrFormat("%s.RegisterParameterClass: parameter class with name %s already registered", ClassName(),
                           name));
  classes_.insert(classes_.begin() + static_cast<std::ptrdiff_t>(index), {name, std::move(parameterClass)});
}

// The reference stays valid only until the next registration, because insertion may move the
// vector's elements.
const TParameterClass& TParameterManager::GetParameterClass(const std::string& name) const {
  auto [index, found] = Find(name);
  if (!found)
    throw EError(StrFormat("%s.GetParameterClass: parameter class with name %s doesn't exist", ClassName(), name));
  return classes_[index].second;
}

// A linear scan that compares the node's exact dynamic type. A subclass of a registered class that
// is not registered itself raises.
const std::string& TParameterManager::GetParameterClassName(const TParameter& node) const {
  const std::type_index type(typeid(node));
  for (const auto& [name, parameterClass] : classes_)
    if (parameterClass.Type == type) return name;
  throw EError(std::string(ClassName()) + ".GetParameterClassName: class not registered");
}

// A missing section, or one without "DisplayInfo", returns at once and keeps the defaults. CastObj
// raises on an entry of the wrong kind.
void TParameterManager::LoadSettings(TSLDictionary* section) {
  if (!section || !section->Known("DisplayInfo")) return;
  auto* info = CastObj<TSLNamedCollection>(section->GetObjWithName("DisplayInfo"));
  if (info->Known("ShowDetails")) ShowDetails = info->GetBoolWithName("ShowDetails");
  if (!info->Known("WidthsArray")) return;
  auto* widths = CastObj<TSLArray>(info->GetObjWithName("WidthsArray"));
  // The loop stops at the shorter of the array and kColumnCount. Example: three width records set
  // columns 0–2, and columns 3–6 keep 50. Any records past the seventh are ignored.
  for (int32_t i = 0; i < widths->GetCount() && i < kColumnCount; ++i)
    ColumnWidths[i] = static_cast<int>(CastObj<TSLNamedCollection>(widths->GetObjAtIndex(i))->GetInt64WithName("Width"));
}

}  // namespace tolvek
