// The "Curves" data interface: a curve service's curves saved with and loaded from drive
// configurations, one item per curve (Info "Name" "Curve", "Path" "Curves", "Type" "NewCurve").
//
// Main thread only; called by the module service's configuration runs. A stored curve of
// another type or version raises TCurve's CreateOpen error, which the run logs as a warning.
// Unknown codes raise "TCurveDataInterface.Execute: unknown data command".
#pragma once

#include "devices/data_interface.h"

namespace tolvek {

class TCurveService;

class TCurveDataInterface : public TDataInterface {
public:
  explicit TCurveDataInterface(TCurveService& service) : TDataInterface("Curves"), service_(service) {}
  const char* ClassName() const override { return "TCurveDataInterface"; }

  int TypeCount() override { return 1; }
  std::string TypeName(int index) override;
  int ItemCount() override;
  void ExecuteOperation(TDataOperation& operation) override;
  void InitItem(int index, TDataItem& item) override;

private:
  TCurveService& service_;
  int counter_ = 0;
};

}  // namespace tolvek
