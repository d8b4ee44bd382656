// The profile service of a device ("ProfileService"): a list of named motion profiles with
// their tree items. Profiles are neither saved nor loaded and the service registers no data
// interface; the windows that edit them are the user interface's.
//
// Main thread only. A start without "ModuleService" or "DriveService" writes "couldn't start
// profile service: module service does not exist" (or drive service) and enters "Error".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "comm/service_provider.h"
#include "curves/data_object.h"
#include "devices/device_service.h"
#include "kernel/task.h"
#include "kernel/task_control.h"
#include "script/ref_obj.h"

namespace tolvek {

class TModuleService;
class TSLDictionary;

// A profile: a name with an empty wizard info and sample list.
class TProfile : public TEloDataObject {
public:
  TProfile();
  ~TProfile() override;
  const char* ClassName() const override { return "TProfile"; }
  // Profiles are not stored: both raise "TProfile.<operation>: abstract".
  std::string GetTypeName() const override;
  void WriteData(TSLDictionary& data) const override;
};

class TProfileService : public TDeviceService {
public:
  static constexpr int kTreeImage = 73;

  TProfileService(TDevice& device, TSLDictionary* profile);
  ~TProfileService() override;

  const char* ClassName() const override { return "TProfileService"; }
  void Start(bool& wait) override;
  void Stop(bool& wait) override;
  void Kill() override { SetState(ssStopped); }

  int ProfileCount() const { return static_cast<int>(profiles_.size()); }
  TProfile& ProfileAt(int index) const;
  // Appends a profile named exactly `name`, with its tree item, inside a provider update.
  TProfile& AddProfile(const std::string& name);

  TServiceProvider& Provider() { return provider_; }
  TModelItem& TreeItem() const { return *treeItem_; }

private:
  TModelItem* treeItem_;
  TServiceProvider provider_;
  TModuleService* module_ = nullptr;
  std::vector<std::unique_ptr<TProfile>> profiles_;
  TMxSignal signal_;
  std::unique_ptr<TMxTask> task_;
};

}  // namespace tolvek
