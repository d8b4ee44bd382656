// The user-interface port on Qt: message boxes, questions, file, list and text dialogs, the beep
// and the clipboard. No dialog runs an event loop of its own: each is shown with show() or
// open() and its completion is called from the GUI thread's event loop when the user answers,
// so task slices and every other window go on meanwhile. A dialog that goes without an answer
// (its owner window closed under it) answers as its Cancel or escape button would. Calls from
// other threads are carried over to the GUI thread.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

#include "platform/user_interface.h"

class QDialog;
class QWidget;

namespace tolvek {

class TQtUserInterface : public QObject, public TUserInterface {
  Q_OBJECT
public:
  // The private clipboard format travels as this MIME type.
  static QString ClipboardMimeType(const std::string& format);

  // Lives on the GUI thread: completions are called there.
  TQtUserInterface() = default;
  // Closes the dialogs still open without calling their completions.
  ~TQtUserInterface() override;

  void ShowMessage(const std::string& text, TMsgDlgType type) override;
  void MessageBox(const std::string& text, TMsgDlgType type, unsigned buttons, TMsgDlgButton defaultButton,
                  TButtonAnswer done) override;
  void OpenFileDialog(const std::string& title, const std::vector<TFileFilter>& filters,
                      const std::string& initialName, TFileAnswer done) override;
  void SaveFileDialog(const std::string& title, const std::vector<TFileFilter>& filters,
                      const std::string& initialName, TFileAnswer done) override;
  void ListDialog(const TListDialogRequest& request, TListAnswer done) override;
  void TextDialog(const std::string& title, const std::string& prompt, const std::string& initialText,
                  TTextAnswer done) override;
  void Beep() override;
  std::optional<std::string> GetClipboardText(const std::string& format) override;
  void SetClipboardText(const std::string& format, const std::string& text) override;

  // The message boxes still open, questions and texts alike (tests look at their texts).
  QList<QWidget*> OpenBoxes() const;
  // Every dialog of this port still open: boxes, file, list and text dialogs.
  QList<QDialog*> OpenDialogs() const;
  // Closes every open dialog without calling its completion: the program is ending, and what
  // asked may be gone already.
  void DropOpenDialogs();

private:
  // Whether the caller runs on the GUI thread; otherwise `call` is carried there.
  bool OnGuiThread(std::function<void()> call);
  // Shows `dialog` and calls `answered` when it finishes, or `gone` when it is destroyed first.
  void Track(QDialog* dialog, std::function<void()> answered, std::function<void()> gone, bool windowModal);
  void FileDialog(bool save, const std::string& title, const std::vector<TFileFilter>& filters,
                  const std::string& initialName, TFileAnswer done);

  QList<QPointer<QDialog>> dialogs_;
  bool dropping_ = false;
};

}  // namespace tolvek
