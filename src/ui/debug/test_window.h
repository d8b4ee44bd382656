// The debug menu's "&Test Window": single Talk requests to a logged-in device through a device
// actor (read and write memory, write flash, erase flash, start and stop the program, reset),
// each answered with its status byte and value in the window's log. A request never blocks:
// its answer arrives through the actor's callback.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tolvek {

class TDeviceActor;
class TDeviceManager;
class TTalkClient;

class TTestWindow : public QWidget {
public:
  TTestWindow(TTalkClient& client, TDeviceManager& devices, QWidget* parent = nullptr);
  ~TTestWindow() override;

  // What the user does, also for tests: the devices with a Talk service, and one request.
  void RefreshDevices();
  // `command` is one of the command box's captions; address and value are hexadecimal.
  void Send(const std::string& device, const std::string& command, const std::string& address, const std::string& value);
  // One line per answered request: "<command> $<address>: status $<status> value $<value>".
  std::vector<std::string> LogLines() const;

private:
  TTalkClient& client_;
  TDeviceManager& devices_;
  std::unique_ptr<TDeviceActor> actor_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QComboBox* device_ = nullptr;
  QComboBox* command_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* value_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
};

}  // namespace tolvek
