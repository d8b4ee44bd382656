// The port-choice dialog: "Com Port:" with the captions of the configured device ports, the
// first one selected, centred on its owner. The Axo configurator asks through it.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "app/device_login.h"

class QComboBox;

namespace tolvek {

class TChoosePortForm : public QDialog {
  Q_OBJECT
public:
  // Lists `ports` (the "DevicePort" entries of the "Login" section).
  TChoosePortForm(const std::vector<TLoginDevicePort>& ports, QWidget* owner = nullptr);

  // The chosen entry (-1: none) and its name ("" for none).
  int PortIndex() const;
  std::string PortName() const;
  QComboBox* PortList() const { return list_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::vector<TLoginDevicePort> ports_;
  QComboBox* list_;
};

}  // namespace tolvek
