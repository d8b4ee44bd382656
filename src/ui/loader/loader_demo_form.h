// The debug menu's "&Loader Demo" window: loads an Intel HEX file into a device's flash through
// its loader service. A device name ("Connect"), a file ("Browse...", "Load"), the record being
// written ("Line Nr. ..."), the progress, and the lines the load ends with. The work is
// THexFileLoader's; this is its window. The loader service's own progress dialog shows the same
// load with its "Abort" button.
#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace tolvek {

class TDeviceManager;
class THexFileLoader;

class TLoaderDemoForm : public QWidget {
  Q_OBJECT
public:
  // Finds devices in `devices` (borrowed); the device field starts with the first device's name.
  explicit TLoaderDemoForm(TDeviceManager& devices, QWidget* parent = nullptr);
  ~TLoaderDemoForm() override;

  QLineEdit* DeviceField() const { return device_; }
  QLineEdit* FileField() const { return file_; }
  QPushButton* ConnectButton() const { return connect_; }
  QPushButton* LoadButton() const { return load_; }
  QLabel* LineLabel() const { return line_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QListWidget* LogList() const { return log_; }
  THexFileLoader& Loader() const { return *loader_; }

  // What the buttons do.
  void Connect();
  void Browse();
  void Load();

private:
  void AddLog(const QString& line);

  TDeviceManager& devices_;
  std::unique_ptr<THexFileLoader> loader_;
  QLineEdit* device_;
  QPushButton* connect_;
  QLineEdit* file_;
  QPushButton* browse_;
  QPushButton* load_;
  QLabel* line_;
  QProgressBar* progress_;
  QListWidget* log_;
};

}  // namespace tolvek
