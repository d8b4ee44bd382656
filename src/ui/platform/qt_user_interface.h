// The user-interface port on Qt: message boxes, file dialogs, the beep and the clipboard.
// Nothing here may stall the main scheduler: a box raised inside a task slice or on another
// thread is shown without waiting and answered with its default button; a box with nothing to
// choose (one button) is never waited for either. Only a real question asked on the GUI thread
// outside a slice waits for the user, and the main loop is held meanwhile so that no slice
// runs under the code that asked.
#pragma once

#include <QObject>

#include "platform/user_interface.h"

class QWidget;

namespace tolvek {

class TQtMainLoop;

class TQtUserInterface : public QObject, public TUserInterface {
  Q_OBJECT
public:
  // The private clipboard format travels as this MIME type.
  static QString ClipboardMimeType(const std::string& format);

  // `loop` tells whether a slice runs; both live on the GUI thread.
  explicit TQtUserInterface(TQtMainLoop& loop);
  ~TQtUserInterface() override;

  TMsgDlgButton MessageBox(const std::string& text, TMsgDlgType type, unsigned buttons,
                           TMsgDlgButton defaultButton) override;
  std::optional<std::string> OpenFileDialog(const std::string& title, const std::vector<TFileFilter>& filters,
                                            const std::string& initialName) override;
  std::optional<std::string> SaveFileDialog(const std::string& title, const std::vector<TFileFilter>& filters,
                                            const std::string& initialName) override;
  void Beep() override;
  std::optional<std::string> GetClipboardText(const std::string& format) override;
  void SetClipboardText(const std::string& format, const std::string& text) override;

  // Before the event loop runs (while the program starts) every box waits for the user:
  // nothing else runs yet, and a failure must be seen before the program goes on or ends.
  void SetBeforeEventLoop(bool before) { beforeEventLoop_ = before; }

  // The boxes shown without waiting that are still open (tests look at their texts).
  QList<QWidget*> OpenBoxes() const;

private:
  // Whether the caller may wait for the user: GUI thread, no slice running.
  bool MayWait() const;
  void ShowWithoutWaiting(const std::string& text, TMsgDlgType type, unsigned buttons, TMsgDlgButton defaultButton);
  std::optional<std::string> FileDialog(bool save, const std::string& title, const std::vector<TFileFilter>& filters,
                                        const std::string& initialName);

  TQtMainLoop& loop_;
  bool beforeEventLoop_ = false;
};

}  // namespace tolvek
