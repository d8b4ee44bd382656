// The user-interface port on Qt.
#include "ui/platform/qt_user_interface.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QThread>
#include <bit>

#include "ui/platform/qt_main_loop.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

constexpr const char* kBoxObjectName = "tolvekMessageBox";

struct TButtonMap {
  TMsgDlgButton Ours;
  QMessageBox::StandardButton Qt;
};
constexpr TButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes},     {mbNo, QMessageBox::No},       {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort}, {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},
};

QMessageBox* NewBox(const std::string& text, TMsgDlgType type, unsigned buttons, TMsgDlgButton defaultButton) {
  QMessageBox::Icon icon = QMessageBox::Information;
  QString title = QStringLiteral("Information");
  switch (type) {
    case TMsgDlgType::mtWarning: icon = QMessageBox::Warning; title = QStringLiteral("Warning"); break;
    case TMsgDlgType::mtError: icon = QMessageBox::Critical; title = QStringLiteral("Error"); break;
    case TMsgDlgType::mtInformation: break;
    case TMsgDlgType::mtConfirmation: icon = QMessageBox::Question; title = QStringLiteral("Confirm"); break;
  }
  // Shown over the active window, but never owned by another box: that one's OK would take
  // this one with it.
  QWidget* owner = QApplication::activeWindow();
  while (owner && owner->objectName() == QLatin1String(kBoxObjectName)) owner = owner->parentWidget();
  auto* box = new QMessageBox(icon, title, ToQt(text), QMessageBox::NoButton, owner);
  box->setObjectName(QLatin1String(kBoxObjectName));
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
    QString patterns = ToQt(filter.patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the parentheses of the caption.
    parts << (caption.contains(QLatin1Char('(')) ? caption : caption + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return parts.join(QStringLiteral(";;"));
}

}  // namespace

QString TQtUserInterface::ClipboardMimeType(const std::string& format) { return ToQt(format); }

TQtUserInterface::TQtUserInterface(TQtMainLoop& loop) : loop_(loop) {}

TQtUserInterface::~TQtUserInterface() {
  QList<QPointer<QWidget>> boxes;
  for (QWidget* box : OpenBoxes()) boxes << box;
  for (const QPointer<QWidget>& box : boxes) delete box.data();
}

bool TQtUserInterface::MayWait() const { return QThread::currentThread() == thread() && !loop_.InHandler(); }

QList<QWidget*> TQtUserInterface::OpenBoxes() const {
  QList<QWidget*> boxes;
  for (QWidget* widget : QApplication::allWidgets())
    if (widget->objectName() == QLatin1String(kBoxObjectName) && widget->isVisible()) boxes << widget;
  return boxes;
}

void TQtUserInterface::ShowWithoutWaiting(const std::string& text, TMsgDlgType type, unsigned buttons,
                                          TMsgDlgButton defaultButton) {
  QMessageBox* box = NewBox(text, type, buttons, defaultButton);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

TMsgDlgButton TQtUserInterface::MessageBox(const std::string& text, TMsgDlgType type, unsigned buttons,
                                           TMsgDlgButton defaultButton) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [=, this] { ShowWithoutWaiting(text, type, buttons, defaultButton); }, Qt::QueuedConnection);
    return defaultButton;
  }
  const bool question = std::popcount(buttons) > 1;
  if (!MayWait() || (!question && !beforeEventLoop_)) {
    ShowWithoutWaiting(text, type, buttons, defaultButton);
    return defaultButton;
  }
  QMessageBox* box = NewBox(text, type, buttons, defaultButton);
  QPointer<QMessageBox> guard(box);
  loop_.Hold();
  const int pressed = box->exec();
  loop_.Release();
  delete guard.data();
  for (const TButtonMap& entry : kButtons)
    if (entry.Qt == pressed) return entry.Ours;
  // Closed without a button (Escape or the title bar): the box's cancel answer, else the default.
  if (buttons & mbCancel) return mbCancel;
  if (buttons & mbNo) return mbNo;
  return defaultButton;
}

std::optional<std::string> TQtUserInterface::FileDialog(bool save, const std::string& title,
                                                        const std::vector<TFileFilter>& filters,
                                                        const std::string& initialName) {
  // Nobody can be asked without stalling the scheduler or another thread: cancelled.
  if (!MayWait()) return std::nullopt;
  QFileDialog dialog(QApplication::activeWindow(), ToQt(title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!filters.empty()) dialog.setNameFilter(QtFilter(filters));
  if (!initialName.empty()) dialog.selectFile(ToQt(initialName));
  loop_.Hold();
  const int result = dialog.exec();
  loop_.Release();
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FromQt(dialog.selectedFiles().constFirst());
}

std::optional<std::string> TQtUserInterface::OpenFileDialog(const std::string& title,
                                                            const std::vector<TFileFilter>& filters,
                                                            const std::string& initialName) {
  return FileDialog(false, title, filters, initialName);
}

std::optional<std::string> TQtUserInterface::SaveFileDialog(const std::string& title,
                                                            const std::vector<TFileFilter>& filters,
                                                            const std::string& initialName) {
  return FileDialog(true, title, filters, initialName);
}

void TQtUserInterface::Beep() {
  QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

std::optional<std::string> TQtUserInterface::GetClipboardText(const std::string& format) {
  std::optional<std::string> text;
  auto read = [&] {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString type = ClipboardMimeType(format);
    if (data && data->hasFormat(type)) text = data->data(type).toStdString();
  };
  if (QThread::currentThread() == thread()) read();
  else QMetaObject::invokeMethod(this, read, Qt::BlockingQueuedConnection);
  return text;
}

void TQtUserInterface::SetClipboardText(const std::string& format, const std::string& text) {
  auto write = [format, text] {
    auto* data = new QMimeData;
    data->setData(ClipboardMimeType(format), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    QApplication::clipboard()->setMimeData(data);
  };
  if (QThread::currentThread() == thread()) write();
  else QMetaObject::invokeMethod(this, write, Qt::QueuedConnection);
}

}  // namespace tolvek
