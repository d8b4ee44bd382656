// The "Variables" data interface: drive configurations save and load the user's variable
// sections through it (one item per section without the system bit). Loading replaces a
// section of the item's name, or creates it, in a turn of the variable service's provider.
//
// Failures: "index out of bounds" for a type or item index past the end; a record that cannot
// make its variable raises from the load step (the module service logs it and goes on).
#pragma once

#include "comm/service_client_pool.h"
#include "devices/data_interface.h"

namespace tolvek {

class TDirItem;
class TVariableService;

class TVariableDataInterface : public TDataInterface {
public:
  explicit TVariableDataInterface(TVariableService& service);

  const char* ClassName() const override { return "TVariableDataInterface"; }

  int TypeCount() override { return 1; }
  std::string TypeName(int index) override;
  int ItemCount() override;
  void ExecuteOperation(TDataOperation& operation) override;
  void InitItem(int index, TDataItem& item) override;

private:
  // The index-th section without the system bit, or nullptr.
  TDirItem* UserSection(int index) const;
  void Save(TDataItem& item);
  void Load(TDataItem& item);

  TVariableService& service_;
  TServiceClientPool clients_;
  int phase_ = 0;
};

}  // namespace tolvek
