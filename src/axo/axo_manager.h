// The Axo manager: the Axo configurator's definitions, loaded once at start-up from the
// installation's archives — the motion commands a table may hold ("AxoCmdDef.stx"), the
// configurator's texts by language ("AxoLangDef.stx"), the vendor's data with the controller
// firmware version the definitions were made for ("AxoVendorInfo.stx") and the motors
// ("AxoMotData.stx"). It answers the module service's Axo checks.
//
// Main thread only. A file that cannot be read is written to the debug log as an error and
// leaves its part empty: the commands then fall back to the built-in definitions, texts to
// their keys, the version to 0.
#pragma once

#include <string>

#include "devices/module_service.h"
#include "script/ref_obj.h"

namespace tolvek {

class TSLDictionary;

class TAxoManager : public TAxoModuleChecks {
public:
  static constexpr const char* kCmdDefUrl = "archive://Archives\\ObjectLoader\\AxoCmdDef.stx";
  static constexpr const char* kLangDefUrl = "archive://Archives\\ObjectLoader\\AxoLangDef.stx";
  static constexpr const char* kVendorInfoUrl = "archive://Archives\\ObjectLoader\\AxoVendorInfo.stx";
  static constexpr const char* kMotDataUrl = "archive://Archives\\ObjectLoader\\AxoMotData.stx";

  // The manager becomes the current one while it exists (the newest made, if several are).
  TAxoManager();
  ~TAxoManager() override;
  TAxoManager(const TAxoManager&) = delete;
  TAxoManager& operator=(const TAxoManager&) = delete;
  static TAxoManager* Current() noexcept;

  const char* ClassName() const { return "TAxoManager"; }

  // Reads the four definition files (failures logged, see above).
  void LoadDefinitions();
  // Each raises the storage manager's or the cast's error.
  void LoadCommandDefinitions(const std::string& url);
  void LoadLanguages(const std::string& url);
  void LoadVendorInfo(const std::string& url);
  void LoadMotorData(const std::string& url);

  void SetLanguage(const std::string& language) { language_ = language; }
  const std::string& Language() const { return language_; }

  // The record type of the command of wire type `type` (a dictionary whose composite name is
  // the command's name: "AbsMove", "RelMove", "PressToPos", "AnTrigPos"); any other type is
  // "NOP".
  TSLDictionary& CommandDefinition(int type) const;

  int AxoVersion() const override;
  int AxoSubVersion() const override;
  std::string AxoText(const std::string& key) const override;

  TSLDictionary* VendorInfo() const { return vendor_.Get(); }
  TSLDictionary* MotorData() const { return motors_.Get(); }

private:
  TRef<TSLDictionary> commands_;   // wire type (decimal text) -> definition
  TRef<TSLDictionary> builtIn_;    // the same, as this program knows them
  TRef<TSLDictionary> languages_;
  TRef<TSLDictionary> vendor_;
  TRef<TSLDictionary> motors_;
  std::string language_ = "English";
  TAxoManager* previous_;
};

}  // namespace tolvek
