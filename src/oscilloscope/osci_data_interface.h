// The oscilloscope part of a device configuration ("Oscilloscope" items): each oscilloscope's
// name with its general and display settings. Saving stores them under the item's "Data";
// loading creates an oscilloscope of the item's name (made unique) from them. Main thread.
#pragma once

#include "devices/data_interface.h"

namespace tolvek {

class TOsciService;

class TOsciDataInterface : public TDataInterface {
public:
  explicit TOsciDataInterface(TOsciService& service) : TDataInterface("Oscilloscope"), service_(service) {}
  const char* ClassName() const override { return "TOsciDataInterface"; }
  int TypeCount() override { return 1; }
  std::string TypeName(int) override { return "Oscilloscope"; }
  int ItemCount() override;
  void ExecuteOperation(TDataOperation& operation) override;
  void InitItem(int index, TDataItem& item) override;

private:
  TOsciService& service_;
  bool bracketOpen_ = false;
};

}  // namespace tolvek
