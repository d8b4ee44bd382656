/*
 * Builds the Qt side of a log window: a top-level widget holding a read-only fixed-width text pane
 * and an Abort button, wrapped in a TLogWindow that the caller owns. NewQtLogWindow constructs and
 * shows it. The owner then appends lines with AddLine and hides the window with Close, and
 * deleting the wrapper destroys the widget. The widget pointers are guarded, so each call does
 * nothing once the widget is already gone.
 */
#include "ui/app/log_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/qt_text.h"

namespace tolvek {

namespace {

class TQtLogWindow final : public TLogWindow {
public:
  TQtLogWindow(const std::string& caption, std::function<void()> onAbort)
      : onAbort_(std::move(onAbort)) {
    // Created without a parent so that it is a top-level window of its own; no Qt parent will
    // delete it, so the destructor does.
    widget_ = new QWidget(nullptr, Qt::Window);
    widget_->setWindowTitle(ToQt(caption));
    widget_->resize(520, 320);

    text_ = new QPlainTextEdit(widget_);
    text_->setReadOnly(true);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* abort = new QPushButton(QStringLiteral("&Abort"), widget_);
    abort->setObjectName(QStringLiteral("abortButton"));
    abort->setDefault(true);
    // The widget is the connection's context, so the connection ends when the widget is destroyed.
    QObject::connect(abort, &QPushButton::clicked, widget_, [this] {
      if (onAbort_) onAbort_();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(abort);
    auto* layout = new QVBoxLayout(widget_);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    // Closed by the user the window only hides: the operation that writes into it owns it and
    // lets it go when done; the window menu brings it back meanwhile.
  }

  // Deletes through the guard: if the widget was already destroyed, data() is null and the delete
  // does nothing.
  ~TQtLogWindow() override { delete widget_.data(); }

  std::string Caption() const override { return widget_ ? FromQt(widget_->windowTitle()) : std::string(); }

  void Show() override {
    if (!widget_) return;
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
  }

  void AddLine(const std::string& text) override {
    if (text_) text_->appendPlainText(ToQt(text));
  }

  void Close() override {
    if (widget_) widget_->hide();
  }

private:
  QPointer<QWidget> widget_;
  QPointer<QPlainTextEdit> text_;
  std::function<void()> onAbort_;
};

}  // namespace

std::unique_ptr<TLogWindow> NewQtLogWindow(const std::string& caption, std::function<void()> onAbort) {
  auto window = std::make_unique<TQtLogWindow>(caption, std::move(onAbort));
  window->Show();
  return window;
}

}  // namespace tolvek
