// A widget seen as a view control: the panel or status bar a view hands to the window that
// shows it, and the host panels the window places them in. A control placed into a host fills
// it through the host's layout.
#pragma once

#include <QPointer>
#include <QWidget>

#include "devices/view_control.h"

namespace tolvek {

class TQtViewControl : public TViewControl {
public:
  // Wraps `widget`. With `owned` the control frees the widget when it goes, wherever it is
  // placed then (a view's own panel); a host panel of a window is not owned.
  TQtViewControl(QWidget* widget, bool owned);
  ~TQtViewControl() override;
  TQtViewControl(const TQtViewControl&) = delete;
  TQtViewControl& operator=(const TQtViewControl&) = delete;

  TViewControl* Parent() const override { return parent_; }
  // Moves the widget into `parent`'s widget, filling it; nullptr takes it out of every window
  // (it then stays hidden whatever SetVisible says, rather than becoming a window of its own).
  void SetParent(TViewControl* parent) override;
  bool Visible() const override { return visible_; }
  void SetVisible(bool visible) override;

  QWidget* Widget() const { return widget_; }

private:
  void Apply();

  QPointer<QWidget> widget_;
  bool owned_;
  TViewControl* parent_ = nullptr;
  bool visible_;
};

}  // namespace tolvek
