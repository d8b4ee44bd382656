// A Qt top-level widget seen through the core's THostedWindow: caption, show, close, and the
// "closed" notification the main window uses to take a view off its lists.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "devices/view_host.h"

namespace tolvek {

class TQtHostedWindow : public QObject, public THostedWindow {
  Q_OBJECT
public:
  // Watches `widget` (a top-level window, owned by this object from now on). With
  // `deleteOnClose`, closing the window reports OnClosed and frees window and wrapper; without,
  // closing only hides it (debug windows live for the whole run).
  TQtHostedWindow(QWidget* widget, bool deleteOnClose);
  ~TQtHostedWindow() override;

  std::string Caption() const override;
  void SetCaption(const std::string& caption) override;
  void Show() override;
  void Close() override;

  QWidget* Widget() const { return widget_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> widget_;
  bool deleteOnClose_;
};

}  // namespace tolvek
