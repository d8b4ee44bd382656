// The process-wide curve manager: the registered wizards, the curve type table
// ("CurveTypes.stx") and the curve information ("CurveInfo.stx", whose "ActualVersion" every
// curve carries).
//
// Main thread only; one instance made at start-up (`Current` answers it). Failures:
// "TCurveManager.RegisterCurveWizard: curve wizard already registered",
// "TCurveManager.GetWizard: Index out of bound."; a table that cannot be read is shown in a
// message box and leaves its table empty (then no curve can be opened or stamped).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "curves/curve_wizards.h"
#include "script/ref_obj.h"

namespace tolvek {

class TSLArray;
class TSLDictionary;

class TCurveManager {
public:
  static constexpr const char* kCurveTypesUrl = "archive://Archives\\ZezovOreduro\\CurveTypes.stx";
  static constexpr const char* kCurveInfoUrl = "archive://Archives\\ZezovOreduro\\CurveInfo.stx";

  TCurveManager();
  ~TCurveManager();
  TCurveManager(const TCurveManager&) = delete;
  TCurveManager& operator=(const TCurveManager&) = delete;
  static TCurveManager* Current() noexcept;
  // The curve info's "ActualVersion" of the current manager, or −1 when there is none.
  static int ActualVersion();

  const char* ClassName() const { return "TCurveManager"; }

  void RegisterCurveWizard(std::unique_ptr<TCurveWizard> wizard);
  // Manual, Ramp, Sine, Point To Point, Minimal Jerk.
  void RegisterStandardWizards();
  int WizardCount() const { return static_cast<int>(wizards_.size()); }
  const TCurveWizard& GetWizard(int index) const;
  const TCurveWizard* FindWizard(const std::string& name) const;

  // Read through the storage manager; failures go to the user interface as a message.
  void LoadCurveTypes(const std::string& url);
  void LoadCurveInfo(const std::string& url);
  // The same from objects in hand (raising what is wrong with them).
  void SetCurveTypes(TSLDictionary& root);
  void SetCurveInfo(TSLDictionary& info);

  int CurveTypeCount() const;
  int IndexOfCurveType(const std::string& name) const;
  std::string CurveTypeName(int index) const;
  std::string CurveTypeCaption(int index) const;
  // One of "Name", "DisplayUnit", "DUnitName", "DisplayDUnit", "DDUnitName", "DisplayDDUnit"
  // of the type's "YAxisUnit" ("" when absent).
  std::string YAxisUnit(int index, const std::string& key) const;
  // The curve info's "ActualVersion", or −1 before it is loaded.
  int CurveInfoVersion() const;

private:
  TSLDictionary& CurveTypeAt(int index) const;

  std::vector<std::unique_ptr<TCurveWizard>> wizards_;
  TRef<TSLArray> curveTypes_;
  TRef<TSLDictionary> curveInfo_;
};

}  // namespace tolvek
