// The Axo manager's definitions and texts.
#include "axo/axo_manager.h"

#include "platform/debug_log.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/storage_manager.h"
#include "script/storage_object.h"

namespace tolvek {

namespace {

// The newest manager still alive; each manager keeps the one it displaced in previous_ and puts it
// back when destroyed while still current.
TAxoManager* current = nullptr;

// The commands as this program encodes them; a definition file may add fields for the
// configurator, the wire layout stays the one of the type.
constexpr const char* kBuiltInCommands = R"([A
  [D:NOP /Type 0 /Caption '' ]
  [D:AbsMove /Type 1 /Caption '' /Value 0 /ExtraPayload 0 /SpeedPercent 100 ]
  [D:RelMove /Type 2 /Caption '' /Value 0 /ExtraPayload 0 /SpeedPercent 100 ]
  [D:PressToPos /Type 3 /Caption '' /Value 0 /MaxPressForce 0 ]
  [D:AnTrigPos /Type 4 /Caption '' /ExtraPayload 0 /SpeedPercent 100 ]
])";

// Keys each definition by its "Type" as decimal text, so a definition with /Type 3 is found under
// "3"; CommandDefinition looks up wire types by the same text.
TRef<TSLDictionary> ByType(TSLArray& definitions) {
  TRef<TSLDictionary> byType = MakeRef<TSLDictionary>();
  for (int32_t i = 0; i < definitions.GetCount(); ++i) {
    TSLDictionary* definition = CastObj<TSLDictionary>(definitions.GetObjAtIndex(i));
    byType->SetObjWithName(FormatInt(definition->GetInt64WithName("Type")), definition);
  }
  return byType;
}

TRef<TSLDictionary> ReadDictionary(const std::string& url) {
  TStorageManager* storage = TStorageManager::Current();
  if (!storage) throw EError("TAxoManager: no storage manager");
  // Failures of the storage manager or the casts propagate; LoadDefinitions catches them per file.
  TRef<TSLStorageObject> object(storage->GetObject(url));
  return TRef<TSLDictionary>(CastObj<TSLDictionary>(object->GetData()));
}

}  // namespace

TAxoManager::TAxoManager() : previous_(current) {
  current = this;
  // The built-in commands are parsed here, so CommandDefinition has definitions even when no
  // definition file loads.
  TRef<TSLObject> builtIn = StrToObj(kBuiltInCommands);
  builtIn_ = ByType(*CastObj<TSLArray>(builtIn.Get()));
}

TAxoManager::~TAxoManager() {
  if (current == this) current = previous_;
  // The module service's Axo checks may point at this manager; the pointer is cleared so it cannot
  // outlive it.
  if (TAxoModuleChecks::Current() == this) TAxoModuleChecks::SetCurrent(nullptr);
}

TAxoManager* TAxoManager::Current() noexcept { return current; }

void TAxoManager::LoadDefinitions() {
  const std::pair<const char*, void (TAxoManager::*)(const std::string&)> files[] = {
      {kCmdDefUrl, &TAxoManager::LoadCommandDefinitions},
      {kLangDefUrl, &TAxoManager::LoadLanguages},
      {kVendorInfoUrl, &TAxoManager::LoadVendorInfo},
      {kMotDataUrl, &TAxoManager::LoadMotorData},
  };
  // Each file is loaded in its own try, so one unreadable file only leaves its own part empty and
  // the others still load.
  for (const auto& [url, load] : files) {
    try {
      (this->*load)(url);
    } catch (const std::exception& failure) {
      DebugError(StrFormat("%s: couldn't load '%s' (%s)", ClassName(), url, failure.what()));
    }
  }
}

void TAxoManager::LoadCommandDefinitions(const std::string& url) {
  TRef<TSLDictionary> root = ReadDictionary(url);
  // commands_ is assigned only after the read and the casts succeed, so a failed load keeps the
  // previous definitions.
  commands_ = ByType(*CastObj<TSLArray>(root->GetObjWithName("Commands")));
}

void TAxoManager::LoadLanguages(const std::string& url) {
  TRef<TSLDictionary> root = ReadDictionary(url);
  // The cast checks that "Languages" is an array before the dictionary is kept, so AxoText can
  // cast it later without a separate check.
  CastObj<TSLArray>(root->GetObjWithName("Languages"));
  languages_ = root;
}

void TAxoManager::LoadVendorInfo(const std::string& url) { vendor_ = ReadDictionary(url); }

void TAxoManager::LoadMotorData(const std::string& url) { motors_ = ReadDictionary(url); }

TSLDictionary& TAxoManager::CommandDefinition(int type) const {
  const std::string key = FormatInt(type);
  // Loaded definitions are searched before the built-in ones; for example type 7, absent from
  // both, falls through to the built-in "0" ("NOP").
  for (TSLDictionary* definitions : {commands_.Get(), builtIn_.Get()})
    if (definitions && definitions->Known(key)) return *CastObj<TSLDictionary>(definitions->GetObjWithName(key));
  return *CastObj<TSLDictionary>(builtIn_->GetObjWithName("0"));
}

int TAxoManager::AxoVersion() const {
  // 0 when the vendor file did not load or lacks the key; AxoSubVersion follows the same rule.
  return vendor_ && vendor_->Known("Version") ? static_cast<int>(vendor_->GetInt64WithName("Version")) : 0;
}

int TAxoManager::AxoSubVersion() const {
  return vendor_ && vendor_->Known("SubVersion") ? static_cast<int>(vendor_->GetInt64WithName("SubVersion")) : 0;
}

// Uses the first dictionary entry whose "Name" equals the current language (default "English");
// non-dictionary entries are skipped, and a missing language, "Texts" or key returns the key
// itself.
std::string TAxoManager::AxoText(const std::string& key) const {
  if (!languages_) return key;
  auto* languages = CastObj<TSLArray>(languages_->GetObjWithName("Languages"));
  for (int32_t i = 0; i < languages->GetCount(); ++i) {
    auto* language = dynamic_cast<TSLDictionary*>(languages->GetObjAtIndex(i));
    if (!language || !language->Known("Name") || language->GetStrWithName("Name") != language_) continue;
    if (!language->Known("Texts")) return key;
    auto* texts = CastObj<TSLDictionary>(language->GetObjWithName("Texts"));
    return texts->Known(key) ? texts->GetStrWithName(key) : key;
  }
  return key;
}

}  // namespace tolvek
