// Widgets as view controls.
#include "ui/devices/qt_view_control.h"

#include <QLayout>
#include <QVBoxLayout>

namespace tolvek {

// visible_ starts from whether the widget was explicitly hidden, so a host panel that is already
// showing keeps that state once it is wrapped.
TQtViewControl::TQtViewControl(QWidget* widget, bool owned)
    : widget_(widget), owned_(owned), visible_(!widget->isHidden()) {}

TQtViewControl::~TQtViewControl() {
  if (owned_ && widget_) delete widget_.data();
}

void TQtViewControl::SetParent(TViewControl* parent) {
  // The parent is the same, or the widget is already gone (the QPointer turns null when it is
  // deleted): only the parent is recorded.
  if (parent == parent_ || !widget_) {
    parent_ = parent;
    return;
  }
  // The widget is taken out of the old host's layout first, so that layout stops placing it.
  if (QWidget* old = widget_->parentWidget(); old && old->layout()) old->layout()->removeWidget(widget_);
  parent_ = parent;
  auto* host = dynamic_cast<TQtViewControl*>(parent);
  QWidget* hostWidget = host ? host->Widget() : nullptr;
  widget_->setParent(hostWidget);
  if (hostWidget) {
    QLayout* layout = hostWidget->layout();
    // A host without a layout gets a vertical one with no margins or spacing, so the one control
    // in it fills the host.
    if (!layout) {
      layout = new QVBoxLayout(hostWidget);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
    }
    layout->addWidget(widget_);
  }
  // Apply is needed because QWidget::setParent hides the widget even if it was visible.
  Apply();
}

void TQtViewControl::SetVisible(bool visible) {
  visible_ = visible;
  Apply();
}

void TQtViewControl::Apply() {
  if (!widget_) return;
  // A widget without a parent would open as a window of its own.
  widget_->setVisible(visible_ && widget_->parentWidget() != nullptr);
}

}  // namespace tolvek
