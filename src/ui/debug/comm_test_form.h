// The manual serial terminal (TCommTestForm): choose a port and speed, open it, type bytes as
// hexadecimal text and watch what goes out and comes back. The logic is TCommTerminal's; this
// is its window.
#pragma once

#include <QWidget>

#include <atomic>
#include <memory>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tolvek {

class TCommPortManager;
class TCommTerminal;

class TCommTestForm : public QWidget {
  Q_OBJECT
public:
  // Opens its ports through `manager` (borrowed); without one the form makes its own when it
  // first opens a port.
  explicit TCommTestForm(TCommPortManager* manager = nullptr, QWidget* parent = nullptr);
  ~TCommTestForm() override;

  bool PortOpen() const;
  // The log as shown.
  QStringList LogLines() const;

private:
  void OpenPort();
  void ClosePort();
  void Send();
  void Clear();
  // Called on any thread when the terminal's log changed: the redraw happens on the GUI thread.
  void Changed();
  void Redraw();
  void UpdateControls();
  TCommTerminal& Terminal();

  TCommPortManager* manager_;
  std::unique_ptr<TCommPortManager> ownedManager_;
  std::unique_ptr<TCommTerminal> terminal_;
  std::atomic<bool> redrawQueued_{false};

  QComboBox* port_;
  QComboBox* baud_;
  QPushButton* open_;
  QPushButton* close_;
  QPushButton* send_;
  QLineEdit* entry_;
  QPlainTextEdit* log_;
};

}  // namespace tolvek
