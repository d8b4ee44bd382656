// The debug menu's "&Unit Window": the program's unit systems and base units with their display
// units, a typed value converted live into every display unit of its base unit, and the device
// units each logged-in device's unit service holds, in the current unit system.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;

namespace tolvek {

class TDeviceManager;
class TUnitManager;

class TUnitWindow : public QWidget {
public:
  // Neither is owned; `devices` may be nullptr (no device units then).
  TUnitWindow(TUnitManager* units, TDeviceManager* devices, QWidget* parent = nullptr);

  // What the user does, also for tests.
  void SetUnitSystem(int system);
  void SetBaseUnit(const std::string& name);
  // The value typed in `fromUnit` (a display unit of the chosen base unit).
  void SetInput(const std::string& value, const std::string& fromUnit);
  // Display unit and converted value of each row; an input that is no number leaves them empty.
  std::vector<std::pair<std::string, std::string>> Conversions() const;
  // The device units' text, refreshed on demand.
  std::string DeviceUnitsText();

private:
  void FillDisplayUnits();
  void Convert();

  TUnitManager* units_;
  TDeviceManager* devices_;
  QComboBox* system_ = nullptr;
  QComboBox* base_ = nullptr;
  QComboBox* from_ = nullptr;
  QLineEdit* value_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPlainTextEdit* deviceUnits_ = nullptr;
};

}  // namespace tolvek
