// The Qt "LogMemo" window.
#include "ui/scripthost/qt_log_memo_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace tolvek {

namespace {

// 0x00BBGGRR, as the configuration files write colours.
QColor FromColorRef(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

}  // namespace

// Builds a parentless top-level window holding both editors, with the rich editor and the progress
// panel hidden at first; the owner's constructor then pushes its state, and lpEditor decides which
// editor shows.
TLogMemoForm::TLogMemoForm(TQtLogMemoWindow& owner) : QWidget(nullptr, Qt::Window), owner_(&owner) {
  plain_ = new QPlainTextEdit();
  plain_->setReadOnly(true);
  rich_ = new QTextEdit();
  rich_->setReadOnly(true);
  rich_->hide();
  progressPanel_ = new QWidget();
  action_ = new QLabel();
  progress_ = new QProgressBar();
  // The bar takes values from 0 to 100, so Progress() is expected in that range.
  progress_->setRange(0, 100);
  auto* panel = new QHBoxLayout(progressPanel_);
  panel->addWidget(action_, 1);
  panel->addWidget(progress_, 2);
  progressPanel_->hide();
  status_ = new QStatusBar();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(plain_, 1);
  layout->addWidget(rich_, 1);
  layout->addWidget(progressPanel_);
  layout->addWidget(status_);
}

// While an owner exists, the close is ignored so the window stays on screen. Once orphaned, the
// close is accepted and deleteLater frees the window, because nothing else holds it any more.
void TLogMemoForm::closeEvent(QCloseEvent* event) {
  if (owner_) {
    // The object decides (hide, or abort its script); the window stays its.
    event->ignore();
    owner_->UserClose();
    return;
  }
  event->accept();
  deleteLater();
}

// Each part is pushed once so the new window matches the state the base holds. lpVisible is not
// pushed, so the window starts hidden. lpEditor comes last and also fills in the lines through
// Changed(lpLines).
TQtLogMemoWindow::TQtLogMemoWindow() : form_(new TLogMemoForm(*this)) {
  for (TPart part : {lpCaption, lpFont, lpGeometry, lpStatusBar, lpProgress, lpEditor}) Changed(part);
}

// The form is orphaned first so that nothing in it calls back into this object while it is being
// destroyed. form_ is null here when LetGo has already handed the window over.
TQtLogMemoWindow::~TQtLogMemoWindow() {
  if (form_) {
    form_->Orphan();
    delete form_.data();
  }
}

// When a handler is set, the script object decides what a close means; otherwise the close only
// hides the window through the base's visible state.
void TQtLogMemoWindow::UserClose() {
  if (OnUserClose) OnUserClose();
  else SetVisible(false);
}

// Clearing the handler stops later closes from reaching the object. This method always ends with
// delete this, so the caller must not touch the object afterwards.
void TQtLogMemoWindow::LetGo(bool remain) {
  OnUserClose = nullptr;
  // Only a window that is still visible is kept. Otherwise form_ stays set and the destructor
  // deletes the window with the object.
  if (remain && form_ && form_->isVisible()) {
    // The window stays on the screen and frees itself when the user closes it.
    form_->Orphan();
    form_ = nullptr;
  }
  delete this;
}

void TQtLogMemoWindow::Changed(TPart part) {
  // The form is null once it has been let go or has freed itself; later changes are then dropped.
  TLogMemoForm* form = form_.data();
  if (!form) return;
  switch (part) {
    case lpLines: {
      QStringList lines;
      for (const std::string& line : Lines()) lines << ToQt(line);
      const QString text = lines.join(QLatin1Char('\n'));
      // The whole text is replaced on every change, not only the appended lines.
      if (RichEdit()) form->Rich()->setPlainText(text);
      else form->Plain()->setPlainText(text);
      // The editor repaints at once, so that a script that logs and then waits shows the line.
      QWidget* editor = RichEdit() ? static_cast<QWidget*>(form->Rich()) : form->Plain();
      editor->repaint();
      break;
    }
    case lpVisible: form->setVisible(Visible()); break;
    case lpCaption: form->setWindowTitle(ToQt(Caption())); break;
    case lpFont: {
      // Each style letter counts wherever it appears in the string: for example, "BI" gives bold
      // italic and "" gives a plain font.
      QFont font(ToQt(FontName()), FontSize());
      const std::string style = FontStyle();
      font.setBold(style.find('B') != std::string::npos);
      font.setItalic(style.find('I') != std::string::npos);
      font.setUnderline(style.find('U') != std::string::npos);
      font.setStrikeOut(style.find('S') != std::string::npos);
      form->Plain()->setFont(font);
      form->Rich()->setCurrentFont(font);
      form->Rich()->setTextColor(FromColorRef(FontColor()));
      // The plain editor takes its colour from the palette, while the rich editor takes it from
      // the current text format.
      QPalette palette = form->Plain()->palette();
      palette.setColor(QPalette::Text, FromColorRef(FontColor()));
      form->Plain()->setPalette(palette);
      break;
    }
    case lpGeometry: form->setGeometry(Left(), Top(), Width(), Height()); break;
    case lpStatusBar:
      form->StatusBar()->setVisible(StatusBarShown());
      form->StatusBar()->showMessage(ToQt(StatusMsg()));
      break;
    case lpProgress:
      form->ProgressPanel()->setVisible(ProgressPanelShown());
      form->ActionLabel()->setText(ToQt(ActionText()));
      form->ProgressBar()->setValue(Progress());
      break;
    case lpEditor:
      form->Plain()->setVisible(!RichEdit());
      form->Rich()->setVisible(RichEdit());
      // Switching editors refills the editor that is now visible with the current lines.
      Changed(lpLines);
      break;
  }
}

TLogMemoWindow* NewQtLogMemoWindow() { return new TQtLogMemoWindow(); }

}  // namespace tolvek
