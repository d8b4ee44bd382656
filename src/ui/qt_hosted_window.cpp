/*
 * Wraps a top-level QWidget behind THostedWindow by watching it with an event filter. The QPointer
 * widget_ turns null if the window is deleted elsewhere, so every accessor checks it first. A
 * close event with deleteOnClose_ set detaches the filter, reports OnClosed and schedules this
 * wrapper's deletion, and the destructor then deletes the window.
 */
#include "ui/qt_hosted_window.h"

#include <QEvent>

#include "ui/qt_text.h"

namespace tolvek {

TQtHostedWindow::TQtHostedWindow(QWidget* widget, bool deleteOnClose)
    : widget_(widget), deleteOnClose_(deleteOnClose) {
  widget_->installEventFilter(this);
}

// Deleting through a null QPointer does nothing, so a window that is already gone is not freed
// twice.
TQtHostedWindow::~TQtHostedWindow() { delete widget_.data(); }

std::string TQtHostedWindow::Caption() const { return widget_ ? FromQt(widget_->windowTitle()) : std::string(); }

void TQtHostedWindow::SetCaption(const std::string& caption) {
  if (widget_) widget_->setWindowTitle(ToQt(caption));
}

void TQtHostedWindow::Show() {
  if (!widget_) return;
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
}

void TQtHostedWindow::Close() {
  if (widget_) widget_->close();
}

bool TQtHostedWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_ && event->type() == QEvent::Close && deleteOnClose_) {
    // Told once, then the window and this wrapper go when control is back in the event loop.
    widget_->removeEventFilter(this);
    if (OnClosed) OnClosed(*this);
    deleteLater();
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tolvek
