// The user-interface port on Qt.
#include "ui/platform/qt_user_interface.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <memory>

#include "ui/platform/qt_list_dialog.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// Every message box gets this name, which Owner and OpenBoxes use to tell boxes apart from other
// windows.
constexpr const char* kBoxObjectName = "tolvekMessageBox";

struct TButtonMap {
  TMsgDlgButton Ours;
  QMessageBox::StandardButton Qt;
};
// Buttons are added in this table's order, and a pressed button maps back through it to the port's
// button.
constexpr TButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes},     {mbNo, QMessageBox::No},       {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort}, {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},
};

struct TTypeLook {
  TMsgDlgType Type;
  QMessageBox::Icon Icon;
  const char* Title;
};
constexpr TTypeLook kTypeLooks[] = {
    {TMsgDlgType::mtWarning, QMessageBox::Warning, "Warning"},
    {TMsgDlgType::mtError, QMessageBox::Critical, "Error"},
    {TMsgDlgType::mtInformation, QMessageBox::Information, "Information"},
    {TMsgDlgType::mtConfirmation, QMessageBox::Question, "Confirm"},
};

// The window a dialog is shown over: the active one, but never another message box, whose OK
// would take this dialog with it.
QWidget* Owner() {
  QWidget* owner = QApplication::activeWindow();
  while (owner && owner->objectName() == QLatin1String(kBoxObjectName)) owner = owner->parentWidget();
  return owner;
}

QMessageBox* NewBox(const std::string& text, TMsgDlgType type, unsigned buttons, TMsgDlgButton defaultButton) {
  // A type not found in kTypeLooks is shown as information.
  QMessageBox::Icon icon = QMessageBox::Information;
  QString title = QStringLiteral("Information");
  for (const TTypeLook& look : kTypeLooks)
    if (look.Type == type) {
      icon = look.Icon;
      title = QLatin1String(look.Title);
    }
  auto* box = new QMessageBox(icon, title, ToQt(text), QMessageBox::NoButton, Owner());
  box->setObjectName(QLatin1String(kBoxObjectName));
  // A request with no buttons at all still gets an OK button, so every box can be answered.
  if (buttons == 0) buttons = mbOK;
  for (const TButtonMap& entry : kButtons)
    if (buttons & entry.Ours) {
      QPushButton* button = box->addButton(entry.Qt);
      if (entry.Ours == defaultButton) box->setDefaultButton(button);
    }
  return box;
}

QString QtFilter(const std::vector<TFileFilter>& filters) {
  QStringList parts;
  for (const TFileFilter& filter : filters) {
    QString caption = ToQt(filter.caption);
    // Semicolons between patterns become spaces. For example, caption "Text" with "*.txt;*.log"
    // becomes "Text (*.txt *.log)", while a caption that already holds parentheses is kept as it
    // is.
    QString patterns = ToQt(filter.patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the parentheses of the caption.
    parts << (caption.contains(QLatin1Char('(')) ? caption : caption + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  // Qt separates the filters with double semicolons.
  return parts.join(QStringLiteral(";;"));
}

}  // namespace

QString TQtUserInterface::ClipboardMimeType(const std::string& format) { return ToQt(format); }

TQtUserInterface::~TQtUserInterface() { DropOpenDialogs(); }

void TQtUserInterface::DropOpenDialogs() {
  // The list is emptied first, and dropping_ stays set while deleting, so the destroyed handlers
  // from Track call no gone answer. Dialogs already deleted leave null pointers, and deleting null
  // does nothing.
  dropping_ = true;
  const QList<QPointer<QDialog>> dialogs = std::exchange(dialogs_, {});
  for (const QPointer<QDialog>& dialog : dialogs) delete dialog.data();
  dropping_ = false;
}

QList<QWidget*> TQtUserInterface::OpenBoxes() const {
  QList<QWidget*> boxes;
  // Scans every widget of the application for visible ones that carry the box name.
  for (QWidget* widget : QApplication::allWidgets())
    if (widget->objectName() == QLatin1String(kBoxObjectName) && widget->isVisible()) boxes << widget;
  return boxes;
}

QList<QDialog*> TQtUserInterface::OpenDialogs() const {
  QList<QDialog*> open;
  for (const QPointer<QDialog>& dialog : dialogs_)
    if (dialog && dialog->isVisible()) open << dialog.data();
  return open;
}

// Returns true on the GUI thread. Elsewhere it queues the call to the GUI thread and returns
// false, and the caller must return at once; callers copy their arguments into the call because it
// runs after they have returned.
bool TQtUserInterface::OnGuiThread(std::function<void()> call) {
  if (QThread::currentThread() == thread()) return true;
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
  return false;
}

void TQtUserInterface::Track(QDialog* dialog, std::function<void()> answered, std::function<void()> gone,
                             bool windowModal) {
  // Whichever comes first answers: the dialog's end, or its destruction with its owner window.
  auto pending = std::make_shared<bool>(true);
  // With WA_DeleteOnClose a finished dialog is also destroyed. finished comes first and clears
  // pending, so the destroyed handler then does nothing.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [pending, answered = std::move(answered)](int) {
    if (!std::exchange(*pending, false)) return;
    answered();
  });
  connect(dialog, &QObject::destroyed, this, [this, pending, gone = std::move(gone)] {
    if (!std::exchange(*pending, false) || dropping_) return;
    gone();
  });
  // Drops the entries of dialogs already deleted before adding this one, so the list does not grow
  // with every question.
  dialogs_.removeAll(QPointer<QDialog>());
  dialogs_ << QPointer<QDialog>(dialog);
  // File, list and text dialogs pass true and are window-modal through open(); message boxes are
  // shown non-modal.
  if (windowModal) dialog->open();
  else dialog->show();
}

void TQtUserInterface::ShowMessage(const std::string& text, TMsgDlgType type) {
  if (!OnGuiThread([=, this] { ShowMessage(text, type); })) return;
  QMessageBox* box = NewBox(text, type, mbOK, mbOK);
  // An information message has no answer to give, so both of its callbacks are empty.
  box->setModal(false);
  Track(box, [] {}, [] {}, false);
}

void TQtUserInterface::MessageBox(const std::string& text, TMsgDlgType type, unsigned buttons,
                                  TMsgDlgButton defaultButton, TButtonAnswer done) {
  if (!OnGuiThread([=, this] { MessageBox(text, type, buttons, defaultButton, done); })) return;
  QMessageBox* box = NewBox(text, type, buttons, defaultButton);
  box->setModal(false);
  // The answer given when no button was clicked, for example when the box is closed from its title
  // bar or destroyed with its owner.
  const TMsgDlgButton escape = EscapeAnswer(buttons, defaultButton);
  auto answer = [done](TMsgDlgButton button) {
    if (done) done(button);
  };
  Track(
      box,
      [box, answer, escape] {
        // clickedButton is null when no button was pressed; the resulting value then matches no
        // table entry, and the escape answer is given.
        const QMessageBox::StandardButton pressed = box->standardButton(box->clickedButton());
        for (const TButtonMap& entry : kButtons)
          if (entry.Qt == pressed) return answer(entry.Ours);
        answer(escape);
      },
      [answer, escape] { answer(escape); }, false);
}

void TQtUserInterface::FileDialog(bool save, const std::string& title, const std::vector<TFileFilter>& filters,
                                  const std::string& initialName, TFileAnswer done) {
  // Has no thread check of its own; OpenFileDialog and SaveFileDialog call it only on the GUI
  // thread.
  auto* dialog = new QFileDialog(Owner(), ToQt(title));
  dialog->setObjectName(QStringLiteral("tolvekFileDialog"));
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Qt's own question whether to replace a file would run an event loop of its own inside the
  // dialog; the caller asks it through the port instead (ConfirmReplace).
  dialog->setOption(QFileDialog::DontConfirmOverwrite, save);
  if (!filters.empty()) dialog->setNameFilter(QtFilter(filters));
  if (!initialName.empty()) dialog->selectFile(ToQt(initialName));
  auto answer = [done](std::optional<std::string> file) {
    if (done) done(std::move(file));
  };
  Track(
      dialog,
      [dialog, answer] {
        // Cancel, or an accept with no file, answers with no value; otherwise only the first
        // selected file is given.
        if (dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return answer(std::nullopt);
        answer(FromQt(dialog->selectedFiles().constFirst()));
      },
      [answer] { answer(std::nullopt); }, true);
}

void TQtUserInterface::OpenFileDialog(const std::string& title, const std::vector<TFileFilter>& filters,
                                      const std::string& initialName, TFileAnswer done) {
  if (!OnGuiThread([=, this] { OpenFileDialog(title, filters, initialName, done); })) return;
  FileDialog(false, title, filters, initialName, std::move(done));
}

void TQtUserInterface::SaveFileDialog(const std::string& title, const std::vector<TFileFilter>& filters,
                                      const std::string& initialName, TFileAnswer done) {
  if (!OnGuiThread([=, this] { SaveFileDialog(title, filters, initialName, done); })) return;
  FileDialog(true, title, filters, initialName, std::move(done));
}

void TQtUserInterface::ListDialog(const TListDialogRequest& request, TListAnswer done) {
  if (!OnGuiThread([=, this] { ListDialog(request, done); })) return;
  auto* dialog = new TQtListDialog(request, Owner());
  dialog->setObjectName(QStringLiteral("tolvekListDialog"));
  auto answer = [done](std::optional<TListDialogAnswer> given) {
    if (done) done(std::move(given));
  };
  Track(
      dialog,
      [dialog, answer] {
        // A rejected list answers with no value, the same answer the dialog gives when it is
        // destroyed with its owner.
        if (dialog->result() != QDialog::Accepted) return answer(std::nullopt);
        answer(dialog->Answer());
      },
      [answer] { answer(std::nullopt); }, true);
}

void TQtUserInterface::TextDialog(const std::string& title, const std::string& prompt, const std::string& initialText,
                                  TTextAnswer done) {
  if (!OnGuiThread([=, this] { TextDialog(title, prompt, initialText, done); })) return;
  auto* dialog = new QInputDialog(Owner());
  dialog->setObjectName(QStringLiteral("tolvekTextDialog"));
  dialog->setWindowTitle(ToQt(title));
  dialog->setLabelText(ToQt(prompt));
  dialog->setTextValue(ToQt(initialText));
  auto answer = [done](std::optional<std::string> text) {
    if (done) done(std::move(text));
  };
  Track(
      dialog,
      [dialog, answer] {
        // Cancel gives no value, while an accepted empty text is given as an empty string.
        if (dialog->result() != QDialog::Accepted) return answer(std::nullopt);
        answer(FromQt(dialog->textValue()));
      },
      [answer] { answer(std::nullopt); }, true);
}

void TQtUserInterface::Beep() {
  // Queued even on the GUI thread, so Beep can be called from any thread and never sounds inside
  // the caller's own call.
  QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

std::optional<std::string> TQtUserInterface::GetClipboardText(const std::string& format) {
  std::optional<std::string> text;
  auto read = [&] {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString type = ClipboardMimeType(format);
    // A clipboard without the format leaves the answer empty.
    if (data && data->hasFormat(type)) text = data->data(type).toStdString();
  };
  if (QThread::currentThread() == thread()) read();
  else QMetaObject::invokeMethod(this, read, Qt::BlockingQueuedConnection);
  return text;
}

void TQtUserInterface::SetClipboardText(const std::string& format, const std::string& text) {
  // Captures copies, because from another thread the write runs later, after the caller has
  // returned; the clipboard takes ownership of the new MIME data.
  auto write = [format, text] {
    auto* data = new QMimeData;
    data->setData(ClipboardMimeType(format), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    QApplication::clipboard()->setMimeData(data);
  };
  if (QThread::currentThread() == thread()) write();
  else QMetaObject::invokeMethod(this, write, Qt::QueuedConnection);
}

}  // namespace tolvek
