// The Axo table's part of a drive configuration ("AxoTable"): saving stores the service's table
// in its stored form; loading makes it the service's table and writes it to the drive through
// the object loader, the run waiting until the loader calls back.
//
// Main thread only. A table of another type or version fails with the table's CreateOpen
// error; a write the loader reports as failed is written to the debug log and the run goes on.
#pragma once

#include "devices/data_interface.h"

namespace tolvek {

class TAxoService;

class TAxoDataInterface : public TDataInterface {
public:
  explicit TAxoDataInterface(TAxoService& service) : TDataInterface("AxoTable"), service_(service) {}

  const char* ClassName() const override { return "TAxoDataInterface"; }
  int TypeCount() override { return 1; }
  // "index out of bounds" for any index but 0.
  std::string TypeName(int index) override;
  int ItemCount() override { return 1; }
  // "%s.Execute: unknown data command" for a code that is not 2, 3, 4, 5 or 7.
  void ExecuteOperation(TDataOperation& operation) override;
  void InitItem(int index, TDataItem& item) override;

private:
  TAxoService& service_;
};

}  // namespace tolvek
