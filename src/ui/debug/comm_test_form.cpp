/*
 * A window for driving a serial port by hand: pick a port and baud rate, open the port, send
 * hexadecimal text and watch the log. Opening, closing, sending and keeping the log are done by a
 * TCommTerminal that is created on first use, along with a port manager of its own when none was
 * lent. The terminal reports changes from its port thread through Changed. Changed queues one
 * Redraw onto the GUI thread, and Redraw copies the terminal's lines into the text view.
 * UpdateControls keeps the port settings and buttons in step with whether the port is open.
 */
#include "ui/debug/comm_test_form.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "comm/comm_port_manager.h"
#include "comm/comm_terminal.h"
#include "platform/user_interface.h"
#include "ui/qt_text.h"

namespace tolvek {

TCommTestForm::TCommTestForm(TCommPortManager* manager, QWidget* parent)
    : QWidget(parent, Qt::Window), manager_(manager) {
  setWindowTitle(QStringLiteral("Comm Window"));
  resize(560, 400);

  port_ = new QComboBox(this);
  port_->setObjectName(QStringLiteral("portBox"));
  // Editable: a port beyond the eight listed (or a device path) can be typed.
  port_->setEditable(true);
  // The port list comes from TCommTerminal, and index 0 preselects its first entry.
  for (const std::string& name : TCommTerminal::PortNames()) port_->addItem(ToQt(name));
  port_->setCurrentIndex(0);
  baud_ = new QComboBox(this);
  baud_->setObjectName(QStringLiteral("baudBox"));
  for (uint32_t rate : TCommTerminal::BaudRates()) baud_->addItem(QString::number(rate), rate);
  // The baud rate is stored as item data, so OpenPort reads the number back from the data rather
  // than parsing the item's text.
  baud_->setCurrentIndex(baud_->findData(9600u));

  open_ = new QPushButton(QStringLiteral("Open Port"), this);
  open_->setObjectName(QStringLiteral("openButton"));
  close_ = new QPushButton(QStringLiteral("Close Port"), this);
  close_->setObjectName(QStringLiteral("closeButton"));
  send_ = new QPushButton(QStringLiteral("Send"), this);
  send_->setObjectName(QStringLiteral("sendButton"));
  auto* clear = new QPushButton(QStringLiteral("Clear"), this);
  clear->setObjectName(QStringLiteral("clearButton"));
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  entry_ = new QLineEdit(this);
  entry_->setObjectName(QStringLiteral("hexEntry"));
  entry_->setFont(fixed);
  entry_->setPlaceholderText(QStringLiteral("hex bytes, e.g. 01 2A FF"));
  log_ = new QPlainTextEdit(this);
  log_->setObjectName(QStringLiteral("commLog"));
  log_->setReadOnly(true);
  log_->setFont(fixed);

  connect(open_, &QPushButton::clicked, this, [this] { OpenPort(); });
  connect(close_, &QPushButton::clicked, this, [this] { ClosePort(); });
  connect(send_, &QPushButton::clicked, this, [this] { Send(); });
  connect(entry_, &QLineEdit::returnPressed, this, [this] { Send(); });
  connect(clear, &QPushButton::clicked, this, [this] { Clear(); });

  auto* settings = new QGridLayout;
  auto* portLabel = new QLabel(QStringLiteral("&Port:"), this);
  portLabel->setBuddy(port_);
  auto* baudLabel = new QLabel(QStringLiteral("&Baud rate:"), this);
  baudLabel->setBuddy(baud_);
  settings->addWidget(portLabel, 0, 0);
  settings->addWidget(port_, 0, 1);
  settings->addWidget(open_, 0, 2);
  settings->addWidget(baudLabel, 1, 0);
  settings->addWidget(baud_, 1, 1);
  settings->addWidget(close_, 1, 2);
  settings->setColumnStretch(1, 1);
  auto* sendRow = new QHBoxLayout;
  auto* entryLabel = new QLabel(QStringLiteral("&Hex:"), this);
  entryLabel->setBuddy(entry_);
  sendRow->addWidget(entryLabel);
  sendRow->addWidget(entry_, 1);
  sendRow->addWidget(send_);
  sendRow->addWidget(clear);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings);
  layout->addLayout(sendRow);
  layout->addWidget(log_, 1);

  // No terminal exists yet, so this starts in the closed state: only Open Port and the two combo
  // boxes are enabled.
  UpdateControls();
}

TCommTestForm::~TCommTestForm() {
  // The port goes before the window: its thread may be reporting a change right now, and once
  // the terminal is gone it reports none.
  terminal_.reset();
}

// Creates the terminal lazily, together with a manager when none was lent. OnChanged captures
// this, which is why the destructor drops the terminal first.
TCommTerminal& TCommTestForm::Terminal() {
  if (!terminal_) {
    if (!manager_) {
      ownedManager_ = std::make_unique<TCommPortManager>();
      manager_ = ownedManager_.get();
    }
    terminal_ = std::make_unique<TCommTerminal>(*manager_);
    terminal_->OnChanged = [this] { Changed(); };
  }
  return *terminal_;
}

// False before the first open too, since there is no terminal yet.
bool TCommTestForm::PortOpen() const { return terminal_ && terminal_->IsOpen(); }

QStringList TCommTestForm::LogLines() const {
  QStringList lines;
  if (terminal_)
    for (const std::string& line : terminal_->Lines()) lines << ToQt(line);
  return lines;
}

void TCommTestForm::OpenPort() {
  try {
    // Blanks around the typed port name are trimmed. A failing open shows its message, and the
    // controls are refreshed in either case.
    Terminal().Open(FromQt(port_->currentText().trimmed()), baud_->currentData().toUInt());
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
  }
  UpdateControls();
  // Focus moves to the hex entry only when the open succeeded, ready for the first Send.
  if (PortOpen()) entry_->setFocus();
}

void TCommTestForm::ClosePort() {
  try {
    // Closing before any open has no terminal to close and only refreshes the controls.
    if (terminal_) terminal_->Close();
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
  }
  UpdateControls();
}

void TCommTestForm::Send() {
  // Enter in the entry line sends only while the port is open, as the disabled button does.
  if (!PortOpen()) {
    UserInterface().Beep();
    return;
  }
  try {
    // The raw entry text goes to the terminal, which turns it into bytes. A failure only shows its
    // message.
    terminal_->Send(FromQt(entry_->text()));
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
  }
}

void TCommTestForm::Clear() {
  if (terminal_) terminal_->Clear();
  // Both the terminal's lines and the view are cleared, so a later Redraw does not bring back the
  // old lines.
  log_->clear();
}

void TCommTestForm::Changed() {
  // Bytes arrive one at a time on the port thread: one redraw is queued however many come.
  if (redrawQueued_.exchange(true)) return;
  // invokeMethod with QueuedConnection posts Redraw to the thread that owns this widget, so the
  // port thread never touches the widgets.
  QMetaObject::invokeMethod(this, [this] { Redraw(); }, Qt::QueuedConnection);
}

void TCommTestForm::Redraw() {
  // The flag is lowered before the lines are read, so a change that arrives during the read queues
  // one more redraw instead of being lost.
  redrawQueued_ = false;
  log_->setPlainText(LogLines().join(QLatin1Char('\n')));
  // Scrolling to the maximum keeps the newest line in view after each redraw.
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void TCommTestForm::UpdateControls() {
  const bool open = PortOpen();
  // While the port is open its port and speed cannot be changed, and Open is disabled. While it is
  // closed, Close and Send are disabled.
  open_->setEnabled(!open);
  close_->setEnabled(open);
  send_->setEnabled(open);
  port_->setEnabled(!open);
  baud_->setEnabled(!open);
}

}  // namespace tolvek
