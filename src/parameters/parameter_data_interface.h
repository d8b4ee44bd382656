// The "Parameters" data interface: drive configurations save and load the parameters through
// it, one item per class directory of the device, each carrying that directory's parameter
// configuration beside its "Info". It runs the program's one TParameterTreeData and parks the
// module service's execute control while the configuration talks to the drive.
//
// An item whose class directory the device does not have is skipped with a warning in the
// debug log. Failures: "index out of bounds" for a type or item index past the end.
#pragma once

#include "devices/data_interface.h"

namespace tolvek {

class TParameterService;

class TParameterDataInterface : public TDataInterface {
public:
  explicit TParameterDataInterface(TParameterService& service);

  const char* ClassName() const override { return "TParameterDataInterface"; }

  int TypeCount() override { return 1; }
  std::string TypeName(int index) override;
  int ItemCount() override;
  void ExecuteOperation(TDataOperation& operation) override;
  void InitItem(int index, TDataItem& item) override;

private:
  void Get(TDataOperation& operation);
  void Set(TDataOperation& operation);

  TParameterService& service_;
  int phase_ = 0;
};

}  // namespace tolvek
