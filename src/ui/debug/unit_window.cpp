// The unit window.
#include "ui/debug/unit_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/device_service.h"
#include "devices/unit_manager.h"
#include "platform/number_text.h"
#include "ui/qt_text.h"

namespace tolvek {

TUnitWindow::TUnitWindow(TUnitManager* units, TDeviceManager* devices, QWidget* parent)
    : QWidget(parent), units_(units), devices_(devices) {
  setObjectName(QStringLiteral("UnitWindow"));
  setWindowTitle(QStringLiteral("Units"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  system_ = new QComboBox(this);
  // The system box lists indices 0 to kUnitSystemCount-1 in order, so its row index is the
  // unit-system number that SetUnitSystem receives.
  for (uint8_t s = 0; s < kUnitSystemCount; ++s) system_->addItem(ToQt(UnitSystemID(s)));
  base_ = new QComboBox(this);
  // With no unit manager the base-unit box stays empty, and so do the display-unit box and the
  // table.
  for (int i = 0; units_ && i < units_->BaseUnitCount(); ++i) base_->addItem(ToQt(units_->BaseUnitAt(i).Name));
  value_ = new QLineEdit(QStringLiteral("1"), this);
  from_ = new QComboBox(this);
  form->addRow(QStringLiteral("Unit system"), system_);
  form->addRow(QStringLiteral("Base unit"), base_);
  form->addRow(QStringLiteral("Value"), value_);
  form->addRow(QStringLiteral("in"), from_);
  layout->addLayout(form);
  table_ = new QTableWidget(0, 2, this);
  table_->setHorizontalHeaderLabels({QStringLiteral("Display unit"), QStringLiteral("Value")});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(table_, 1);
  auto* refresh = new QPushButton(QStringLiteral("Device units"), this);
  deviceUnits_ = new QPlainTextEdit(this);
  deviceUnits_->setReadOnly(true);
  layout->addWidget(refresh);
  layout->addWidget(deviceUnits_, 1);
  resize(420, 460);

  // The manager's current system is selected before the signals are connected, so this first
  // choice does not call SetUnitSystem.
  if (units_) system_->setCurrentIndex(units_->UnitSystem());
  QObject::connect(system_, &QComboBox::currentIndexChanged, this, [this](int index) { SetUnitSystem(index); });
  QObject::connect(base_, &QComboBox::currentIndexChanged, this, [this] { FillDisplayUnits(); });
  QObject::connect(from_, &QComboBox::currentIndexChanged, this, [this] { Convert(); });
  QObject::connect(value_, &QLineEdit::textChanged, this, [this] { Convert(); });
  QObject::connect(refresh, &QPushButton::clicked, this, [this] { DeviceUnitsText(); });
  // Fills the 'in' box and the table for the first base unit, since no signal has fired yet.
  FillDisplayUnits();
}

void TUnitWindow::SetUnitSystem(int system) {
  if (system < 0 || system >= kUnitSystemCount) return;
  // When called from the box's own signal, the index already matches. When called directly,
  // setting the index fires that signal as well.
  if (system_->currentIndex() != system) system_->setCurrentIndex(system);
  if (units_) units_->SetUnitSystem(static_cast<uint8_t>(system));
  DeviceUnitsText();
}

void TUnitWindow::SetBaseUnit(const std::string& name) {
  const int index = base_->findText(ToQt(name));
  // A name that is not in the list is ignored. A change fires the signal that refills the display
  // units.
  if (index >= 0) base_->setCurrentIndex(index);
}

void TUnitWindow::SetInput(const std::string& value, const std::string& fromUnit) {
  const int index = from_->findText(ToQt(fromUnit));
  if (index >= 0) from_->setCurrentIndex(index);
  value_->setText(ToQt(value));
  // Converting here as well covers the case where neither the unit nor the text changed, so that
  // no signal fired.
  Convert();
}

void TUnitWindow::FillDisplayUnits() {
  // from_'s signals are blocked while it is cleared and refilled, so Convert runs once at the end
  // instead of once per added unit.
  const QSignalBlocker block(from_);
  from_->clear();
  TBaseUnit* base = units_ ? units_->FindBaseUnit(FromQt(base_->currentText())) : nullptr;
  for (int i = 0; base && i < base->DisplayUnitCount(); ++i) from_->addItem(ToQt(base->DisplayUnitAt(i).Name));
  Convert();
}

void TUnitWindow::Convert() {
  TBaseUnit* base = units_ ? units_->FindBaseUnit(FromQt(base_->currentText())) : nullptr;
  const int count = base ? base->DisplayUnitCount() : 0;
  table_->setRowCount(count);
  double x = 0;
  const bool number = TryParseFloat(FromQt(value_->text()), x);
  const int from = from_->currentIndex();
  // The input goes into the base unit through the chosen display unit, then out through each row's
  // unit. For example, if input '1' maps to 1000 in the base unit, each row shows its
  // ToDisplay(1000). With no base unit or no chosen unit, the base value is 0.
  const double inBase = number && base && from >= 0 && from < count ? base->DisplayUnitAt(from).FromDisplay(x) : 0;
  for (int i = 0; i < count; ++i) {
    const TDisplayUnit& unit = base->DisplayUnitAt(i);
    table_->setItem(i, 0, new QTableWidgetItem(ToQt(unit.Name)));
    // Values are formatted with 15 as the precision. Input that is not a number keeps the unit
    // names but leaves the value column empty.
    table_->setItem(i, 1, new QTableWidgetItem(number ? ToQt(FormatFloatGeneral(unit.ToDisplay(inBase), 15)) : QString()));
  }
}

std::vector<std::pair<std::string, std::string>> TUnitWindow::Conversions() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < table_->rowCount(); ++i)
    rows.emplace_back(FromQt(table_->item(i, 0)->text()), FromQt(table_->item(i, 1)->text()));
  return rows;
}

std::string TUnitWindow::DeviceUnitsText() {
  std::string text;
  for (int i = 0; devices_ && i < devices_->DeviceCount(); ++i) {
    TDevice& device = devices_->GetDeviceAtIndex(i);
    if (!device.HasService("UnitService")) continue;
    // One line per device with a UnitService, as 'name (system): units'; kDefaultUnitSystem stands
    // in when there is no unit manager.
    text += device.Name() + " (" + UnitSystemID(units_ ? units_->UnitSystem() : kDefaultUnitSystem) + "): " +
            device.GetService("UnitService").GetServiceInfo("Units") + "\n";
  }
  deviceUnits_->setPlainText(ToQt(text));
  return text;
}

}  // namespace tolvek
