// The port through which the core talks to the user: message boxes, questions, file, list and
// text dialogs, the beep and the clipboard. The desktop build plugs in Qt dialogs; headless runs
// (tests, -NoForm, tolvek-sl) use THeadlessUserInterface, which answers every question with its
// default and keeps the clipboard in the process.
//
// Nothing here waits for the user. A text with nothing to choose (ShowMessage, ShowError) is
// shown and forgotten. A question takes a completion and returns at once; the completion is
// called once with the answer, always on the GUI thread (the main scheduler's thread), also when
// the question was asked on another thread. Whether it is called before the question returns or
// later is the implementation's affair (headless: before; Qt: when the user answers), so callers
// first get ready to wait (a script's context wait, an execute control's wait) and ask last. A
// completion whose owner may be gone by the time the user answers is wrapped with
// TAnswerGuard::Guard. When the program ends with a question open, its completion is dropped
// without being called.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvek {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Buttons of a message box; a set is a bit mask of these.
enum TMsgDlgButton : unsigned {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
};

// The answer of a box closed without a button (Escape, the title bar's close): Cancel when
// offered, else No, else the default.
TMsgDlgButton EscapeAnswer(unsigned buttons, TMsgDlgButton defaultButton);

// One file-dialog filter: caption and pattern list ("Configurations (*.qvc)", "*.qvc").
struct TFileFilter {
  std::string caption;
  std::string patterns;
};

// One row of a list dialog.
struct TListDialogItem {
  std::string Text;
  int ImageIndex = -1;  // the program's image list; -1 for none
  bool Ticked = true;
};

// A list dialog: tick items of a list (or choose one), OK and Cancel.
struct TListDialogRequest {
  std::string Title;   // the window's caption
  std::string Prompt;  // the text above the list
  std::vector<TListDialogItem> Items;
  // False: the items carry no tick boxes and the user chooses one.
  bool Tickable = true;
  // With tick boxes: the caption of a root row above the items ("Save All"); none when empty.
  std::string AllCaption;
  // The row chosen at first.
  int Current = 0;
};

// The state the user left a list dialog in when pressing OK.
struct TListDialogAnswer {
  std::vector<bool> Ticks;  // one per item
  int Chosen = -1;          // the current item, -1 when none
};

// The ticks of a list dialog with a root row: ticking or unticking the root does the same to
// every item; ticking an item ticks the root. Unticking an item leaves the root as it is, so the
// root says "everything" only as long as nobody changed it since.
struct TListTicks {
  bool All = true;
  std::vector<bool> Items;
  // `index` -1 is the root.
  void Set(int index, bool ticked);
};

using TButtonAnswer = std::function<void(TMsgDlgButton button)>;
// No value: the user cancelled.
using TFileAnswer = std::function<void(std::optional<std::string> file)>;
using TTextAnswer = std::function<void(std::optional<std::string> text)>;
using TListAnswer = std::function<void(std::optional<TListDialogAnswer> answer)>;

class TUserInterface {
public:
  virtual ~TUserInterface() = default;

  // Shows a text with an OK button and does not wait for it.
  virtual void ShowMessage(const std::string& text, TMsgDlgType type) = 0;

  // Asks a question with the given buttons; `done` gets the button pressed (the escape answer
  // when the box is closed without one). `defaultButton` is the answer when nobody can be asked.
  virtual void MessageBox(const std::string& text, TMsgDlgType type, unsigned buttons, TMsgDlgButton defaultButton,
                          TButtonAnswer done) = 0;

  // Asks for a file to open or a name to save under (the save dialog does not ask whether an
  // existing file may be replaced: see ConfirmReplace).
  virtual void OpenFileDialog(const std::string& title, const std::vector<TFileFilter>& filters,
                              const std::string& initialName, TFileAnswer done) = 0;
  virtual void SaveFileDialog(const std::string& title, const std::vector<TFileFilter>& filters,
                              const std::string& initialName, TFileAnswer done) = 0;

  // Lets the user tick items of a list or choose one.
  virtual void ListDialog(const TListDialogRequest& request, TListAnswer done) = 0;

  // Asks for a line of text, starting with `initialText`.
  virtual void TextDialog(const std::string& title, const std::string& prompt, const std::string& initialText,
                          TTextAnswer done) = 0;

  virtual void Beep() = 0;

  // The clipboard, by private format name ("ZuvivavOvo ESD"): the text held in that format,
  // or no value when the clipboard holds none.
  virtual std::optional<std::string> GetClipboardText(const std::string& format) = 0;
  // Replaces the clipboard's contents with `text` in the given format.
  virtual void SetClipboardText(const std::string& format, const std::string& text) = 0;

  // Shows an error text without a question (windows catch user-action failures this way).
  void ShowError(const std::string& text) { ShowMessage(text, TMsgDlgType::mtError); }
};

// After a save dialog: asks whether `file` may be replaced when it exists (Yes and No, No by
// default); `done` learns whether to write, at once when there is nothing to replace. Save
// dialogs leave this question to their caller, so that it never blocks either.
void ConfirmReplace(TUserInterface& ui, const std::string& file, std::function<void(bool replace)> done);

// Ties completions to the lifetime of their owner: a completion wrapped by Guard does nothing
// once the guard is gone, so a window or service may go while its question is still open.
// Guards and completions belong to the GUI thread.
class TAnswerGuard {
public:
  template <class F>
  auto Guard(F answer) const {
    return [alive = std::weak_ptr<const int>(alive_), answer = std::move(answer)](auto&&... args) mutable {
      if (!alive.expired()) answer(std::forward<decltype(args)>(args)...);
    };
  }

private:
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

// Without a display: every question is answered with its default before it returns (message
// boxes: the default button; file dialogs: cancelled; list and text dialogs: OK with what they
// offered). Texts go to standard error and to the optional log sink. The clipboard lives in
// the process.
class THeadlessUserInterface : public TUserInterface {
public:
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

  // Where message texts go besides standard error (the debug log, once it exists).
  void SetLogSink(std::function<void(const std::string&)> sink) { logSink_ = std::move(sink); }
  // Silences standard error (tests that provoke message boxes on purpose).
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  // The answer nobody gave: the default when offered, else the first button offered.
  static TMsgDlgButton DefaultAnswer(unsigned buttons, TMsgDlgButton defaultButton);
  // OK with the ticks as offered and the current item.
  static TListDialogAnswer DefaultAnswer(const TListDialogRequest& request);

protected:
  void Report(const std::string& text);

private:
  std::map<std::string, std::string> clipboard_;
  std::function<void(const std::string&)> logSink_;
  bool quiet_ = false;
};

// The process's user interface: the one installed with SetUserInterface, else a headless one.
TUserInterface& UserInterface();
// Installs `ui` (not owned; nullptr restores the headless one).
void SetUserInterface(TUserInterface* ui);

}  // namespace tolvek
