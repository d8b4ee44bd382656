/*
 * Shows the debug manager's output lines in a read-only, unwrapped, fixed-font pane, and registers
 * itself as the manager's output target when constructed. The manager pushes lines through
 * AppendLine and Clear. The buttons clear the pane, pass the line under the cursor to the
 * manager's OnBreak callback, open the filter editor built over the manager's filters, or save the
 * pane through an asynchronous file dialog. The destructor unregisters the window only if the
 * manager still exists and still points at it.
 */
#include "ui/debug/debug_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>
#include <fstream>

#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "ui/debug/debug_filter_editor.h"
#include "ui/qt_text.h"

namespace tolvek {

TDebugWindow::TDebugWindow(TDebugManager& manager, QWidget* parent)
    : QWidget(parent, Qt::Window), manager_(manager) {
  setWindowTitle(QStringLiteral("Debug Window"));
  resize(760, 420);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("debugText"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Past kMaxLines the pane drops blocks from the top, so Lines and SaveToFile see at most that
  // many lines.
  text_->setMaximumBlockCount(kMaxLines);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  auto* clear = new QPushButton(QStringLiteral("Clear"), this);
  clear->setObjectName(QStringLiteral("clearButton"));
  auto* brk = new QPushButton(QStringLiteral("Break"), this);
  brk->setObjectName(QStringLiteral("breakButton"));
  auto* filter = new QPushButton(QStringLiteral("Filter..."), this);
  filter->setObjectName(QStringLiteral("filterButton"));
  auto* save = new QPushButton(QStringLiteral("Save..."), this);
  save->setObjectName(QStringLiteral("saveButton"));
  connect(clear, &QPushButton::clicked, this, [this] { Clear(); });
  connect(brk, &QPushButton::clicked, this, [this] { Break(); });
  connect(filter, &QPushButton::clicked, this, [this] { ShowFilterEditor(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {clear, brk, filter, save}) buttons->addWidget(button);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addLayout(buttons);

  // Built once with this window as parent, so it is destroyed with the window; ShowFilterEditor
  // only shows it again.
  filterEditor_ = new TDebugFilterEditor(manager_.Filters(), this);
  manager_.SetOutputTarget(this);
}

TDebugWindow::~TDebugWindow() {
  // The windows may outlive the system: the manager is touched only while it still exists.
  if (ManagerAlive() && manager_.OutputTarget() == this) manager_.SetOutputTarget(nullptr);
}

// The manager counts as alive only while the process-wide DebugLog() still returns it, seen
// through its TDebugLog base.
bool TDebugWindow::ManagerAlive() const { return DebugLog() == static_cast<TDebugLog*>(&manager_); }

bool TDebugWindow::AppendLine(const std::string& line) {
  text_->appendPlainText(ToQt(line));
  return true;
}

void TDebugWindow::Clear() { text_->clear(); }

QStringList TDebugWindow::Lines() const {
  QStringList lines;
  for (QTextBlock block = text_->document()->begin(); block.isValid(); block = block.next())
    lines << block.text();
  // An empty document still has one empty block, so without this an empty pane would give one
  // blank line instead of an empty list.
  if (lines.size() == 1 && lines.front().isEmpty()) lines.clear();
  return lines;
}

void TDebugWindow::Break() {
  if (!manager_.OnBreak) return;
  // The line under the cursor is handed over, so a breakpoint set in the callback can tell
  // which message the user stopped at.
  uint16_t code = 0;
  std::string data;
  const std::string line = FromQt(text_->textCursor().block().text());
  // Only a line that starts with '[', four uppercase hex digits and ']' yields a code; index 6 is
  // skipped unchecked and the data starts at index 7. For example '[01A3] ready' gives code 0x01A3
  // (419) and data 'ready'. Any other line, including one with lowercase digits, leaves code 0 and
  // empty data, and OnBreak is still called.
  if (line.size() >= 7 && line[0] == '[' && line[5] == ']') {
    unsigned value = 0;
    bool ok = true;
    for (size_t i = 1; i < 5 && ok; ++i) {
      const char c = line[i];
      if (c >= '0' && c <= '9') value = value * 16 + static_cast<unsigned>(c - '0');
      else if (c >= 'A' && c <= 'F') value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
      else ok = false;
    }
    if (ok) {
      code = static_cast<uint16_t>(value);
      data = line.substr(7);
    }
  }
  // Exceptions from the callback are shown to the user rather than escaping into Qt's signal
  // dispatch.
  try {
    manager_.OnBreak(code, data);
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
  }
}

void TDebugWindow::ShowFilterEditor() {
  filterEditor_->show();
  filterEditor_->raise();
  filterEditor_->activateWindow();
}

void TDebugWindow::SaveToFile(const std::string& fileName) const {
  // Binary mode writes '\n' unchanged on every platform, and trunc replaces any earlier content.
  std::ofstream out(std::filesystem::path(NativePath(fileName)), std::ios::binary | std::ios::trunc);
  if (!out) throw EError(StrFormat("Cannot create file %s.", fileName));
  for (const QString& line : Lines()) out << FromQt(line) << '\n';
  out.flush();
  // Checking after the flush catches write errors that the buffered stream reports only once the
  // data reaches the file.
  if (!out) throw EError(StrFormat("Error while writing file %s.", fileName));
}

void TDebugWindow::Save() {
  // The window may be closed and gone before the name comes back.
  QPointer<TDebugWindow> self(this);
  UserInterface().SaveFileDialog(
      "Save Debug Text", {TFileFilter{"Debug Text (*.txt)", "*.txt"}}, "", [self](std::optional<std::string> name) {
        // A cancelled dialog or an empty name saves nothing. A name with no extension, such as
        // 'log', becomes 'log.txt'.
        if (!self || !name || name->empty()) return;
        if (ExtensionPart(*name).empty()) *name += ".txt";
        ConfirmReplace(UserInterface(), *name, [self, file = *name](bool replace) {
          // Checked again because the window may close while the replace question is still open.
          if (!self || !replace) return;
          try {
            self->SaveToFile(file);
          } catch (const std::exception& e) {
            UserInterface().ShowError(e.what());
          }
        });
      });
}

}  // namespace tolvek
