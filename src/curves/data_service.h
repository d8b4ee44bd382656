// The data service of a device ("DataService"): the device's object set in its object sector,
// saved with and loaded from drive configurations through the "Objects" data interface.
//
// Main thread only. A start without "ModuleService" or "DriveService" writes "couldn't start
// data service: module service does not exist" (or drive service) and enters "Error". Loading
// an item of a type no class is registered for raises the set's "unknown data object type"
// error, which the configuration run logs. Unknown codes raise
// "TObjectDataInterface.Execute: unknown data command".
#pragma once

#include <memory>

#include "comm/service_provider.h"
#include "curves/obj_container.h"
#include "devices/data_interface.h"
#include "devices/device_service.h"

namespace tolvek {

class TDataService;
class TModuleService;
class TObjectSector;

class TObjectDataInterface : public TDataInterface {
public:
  explicit TObjectDataInterface(TObjectSector& sector) : TDataInterface("Objects"), sector_(sector) {}
  const char* ClassName() const override { return "TObjectDataInterface"; }

  int TypeCount() override { return 4; }
  // "Curve", "MTInputs", "MTStates" and "AxoTable", the one a registered class stores.
  std::string TypeName(int index) override;
  int ItemCount() override;
  void ExecuteOperation(TDataOperation& operation) override;
  void InitItem(int index, TDataItem& item) override;

private:
  TObjectSector& sector_;
};

// The sector of a data service that holds its object set.
class TObjectSector {
public:
  TObjectSector(TDataService& service, TModelItem& treeItem);
  TDataService& Service() const { return service_; }
  TObjContainer& Objects() { return objects_; }
  TServiceProvider& Provider() { return provider_; }
  TObjectDataInterface& DataInterface() { return dataInterface_; }
  TModelItem& TreeItem() const { return treeItem_; }

private:
  TDataService& service_;
  TModelItem& treeItem_;
  TObjContainer objects_;
  TServiceProvider provider_;
  TObjectDataInterface dataInterface_;
};

class TDataService : public TDeviceService {
public:
  static constexpr int kTreeImage = 17;

  TDataService(TDevice& device, TSLDictionary* profile);
  ~TDataService() override;

  const char* ClassName() const override { return "TDataService"; }
  void Start(bool& wait) override;
  void Stop(bool& wait) override;
  void Kill() override { SetState(ssStopped); }
  // For scripts: "ObjectCount"; "Object:<i>" the i-th object as "name|type".
  void GetInfo(const std::string& name, std::string& value, bool& handled) override;

  TObjectSector& Sector() { return *sector_; }
  TModelItem& TreeItem() const { return *treeItem_; }

private:
  TModelItem* treeItem_;
  TModuleService* module_ = nullptr;
  std::unique_ptr<TObjectSector> sector_;
};

}  // namespace tolvek
