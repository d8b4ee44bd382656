// The curve manager: wizard registry and the installation's curve tables.
#include "curves/curve_manager.h"

#include "platform/error.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"
#include "script/storage_manager.h"
#include "script/storage_object.h"

namespace tolvek {

namespace {

// The first manager constructed becomes current, and it stays current until that same manager is
// destroyed.
TCurveManager* currentManager = nullptr;

TRef<TSLObject> ReadStored(const std::string& url) {
  TStorageManager* storage = TStorageManager::Current();
  if (!storage) throw EError(StrFormat("TCurveManager: no storage manager to read '%s'", url));
  TRef<TSLStorageObject> object(storage->GetObject(url));
  // Failures from the storage manager pass up to the Load methods, which catch them.
  return TRef<TSLObject>(object->GetData());
}

}  // namespace

TCurveManager::TCurveManager() {
  // A second manager made while the first lives does not replace it.
  if (!currentManager) currentManager = this;
}

TCurveManager::~TCurveManager() {
  if (currentManager == this) currentManager = nullptr;
}

TCurveManager* TCurveManager::Current() noexcept { return currentManager; }

// Answers −1 when there is no manager or no curve info; CreateOpen then refuses every curve and
// nothing is stamped.
int TCurveManager::ActualVersion() { return currentManager ? currentManager->CurveInfoVersion() : -1; }

void TCurveManager::RegisterCurveWizard(std::unique_ptr<TCurveWizard> wizard) {
  // Wizard names must be unique; on a duplicate the wizard passed in is destroyed with its
  // unique_ptr.
  if (FindWizard(wizard->Name()))
    throw EError(StrFormat("%s.RegisterCurveWizard: curve wizard already registered", ClassName()));
  wizards_.push_back(std::move(wizard));
}

void TCurveManager::RegisterStandardWizards() {
  // The registration order is the index order GetWizard answers.
  RegisterCurveWizard(std::make_unique<TManualWizard>());
  RegisterCurveWizard(std::make_unique<TRampWizard>());
  RegisterCurveWizard(std::make_unique<TSineWizard>());
  RegisterCurveWizard(std::make_unique<TPToPWizard>());
  RegisterCurveWizard(std::make_unique<TMinJerkWizard>());
}

const TCurveWizard& TCurveManager::GetWizard(int index) const {
  if (index < 0 || index >= WizardCount()) throw EError(StrFormat("%s.GetWizard: Index out of bound.", ClassName()));
  return *wizards_[static_cast<size_t>(index)];
}

const TCurveWizard* TCurveManager::FindWizard(const std::string& name) const {
  for (const auto& wizard : wizards_)
    if (wizard->Name() == name) return wizard.get();
  return nullptr;
}

void TCurveManager::LoadCurveTypes(const std::string& url) {
  try {
    TRef<TSLObject> root = ReadStored(url);
    // Any exception from reading or converting empties the table and is shown as an error text;
    // nothing is raised to the caller.
    SetCurveTypes(*CastObj<TSLDictionary>(root.Get()));
  } catch (const std::exception& failure) {
    curveTypes_.Reset();
    UserInterface().ShowError(failure.what());
  }
}

void TCurveManager::LoadCurveInfo(const std::string& url) {
  try {
    TRef<TSLObject> root = ReadStored(url);
    SetCurveInfo(*CastObj<TSLDictionary>(root.Get()));
  } catch (const std::exception& failure) {
    // As with the types, a failed load leaves no curve info, so ActualVersion becomes −1.
    curveInfo_.Reset();
    UserInterface().ShowError(failure.what());
  }
}

void TCurveManager::SetCurveTypes(TSLDictionary& root) {
  TSLArray* types = CastObj<TSLArray>(root.GetObjWithName("CurveTypes"));
  // The loop keeps nothing: it runs the cast on every entry before curveTypes_ is assigned, so any
  // failure it raises leaves the previous table in place.
  for (int32_t i = 0; i < types->GetCount(); ++i) CastObj<TSLDictionary>(types->GetObjAtIndex(i));
  curveTypes_ = TRef<TSLArray>(types);
}

void TCurveManager::SetCurveInfo(TSLDictionary& info) {
  // The value is read only so that a failure it raises comes before curveInfo_ is replaced.
  info.GetInt64WithName("ActualVersion");
  // The reference holds the dictionary passed in, not a copy, so later edits to it show through
  // CurveInfoVersion.
  curveInfo_ = TRef<TSLDictionary>(&info);
}

int TCurveManager::CurveTypeCount() const { return curveTypes_ ? curveTypes_->GetCount() : 0; }

TSLDictionary& TCurveManager::CurveTypeAt(int index) const {
  // Every lookup by index goes through this check and raises the same error text.
  if (index < 0 || index >= CurveTypeCount())
    throw EError(StrFormat("%s.CurveTypeAt: Index out of bound.", ClassName()));
  return *CastObj<TSLDictionary>(curveTypes_->GetObjAtIndex(index));
}

int TCurveManager::IndexOfCurveType(const std::string& name) const {
  for (int i = 0; i < CurveTypeCount(); ++i)
    if (CurveTypeAt(i).Known("Name") && CurveTypeAt(i).GetStrWithName("Name") == name) return i;
  return -1;
}

std::string TCurveManager::CurveTypeName(int index) const { return CurveTypeAt(index).GetStrWithName("Name"); }

std::string TCurveManager::CurveTypeCaption(int index) const { return CurveTypeAt(index).GetStrWithName("Caption"); }

std::string TCurveManager::YAxisUnit(int index, const std::string& key) const {
  TSLDictionary& type = CurveTypeAt(index);
  // An absent "YAxisUnit" or an absent key both answer an empty string.
  if (!type.Known("YAxisUnit")) return {};
  TSLDictionary* unit = CastObj<TSLDictionary>(type.GetObjWithName("YAxisUnit"));
  return unit->Known(key) ? unit->GetStrWithName(key) : std::string();
}

int TCurveManager::CurveInfoVersion() const {
  // The stored 64-bit value is narrowed to int.
  return curveInfo_ ? static_cast<int>(curveInfo_->GetInt64WithName("ActualVersion")) : -1;
}

}  // namespace tolvek
