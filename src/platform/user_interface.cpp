// The headless user interface and the process's installed one.
#include "platform/user_interface.h"

#include <cstdio>

#include "platform/file_paths.h"

namespace tolvek {

namespace {

// The installed interface, which is not owned here; while it is null, UserInterface falls back to
// its static headless one.
TUserInterface* installed = nullptr;

struct TTypeCaption {
  TMsgDlgType Type;
  const char* Caption;
};
constexpr TTypeCaption kTypeCaptions[] = {
    {TMsgDlgType::mtWarning, "Warning"},
    {TMsgDlgType::mtError, "Error"},
    {TMsgDlgType::mtInformation, "Information"},
    {TMsgDlgType::mtConfirmation, "Confirmation"},
};

// A linear search of the table; a type with no entry gets the caption "Message".
const char* TypeCaption(TMsgDlgType type) {
  for (const TTypeCaption& entry : kTypeCaptions)
    if (entry.Type == type) return entry.Caption;
  return "Message";
}

}  // namespace

// Cancel wins over No, whatever the default: buttons mbYes|mbNo|mbCancel give mbCancel, mbYes|mbNo
// give mbNo, and mbOK alone gives the default.
TMsgDlgButton EscapeAnswer(unsigned buttons, TMsgDlgButton defaultButton) {
  if (buttons & mbCancel) return mbCancel;
  if (buttons & mbNo) return mbNo;
  return defaultButton;
}

void ConfirmReplace(TUserInterface& ui, const std::string& file, std::function<void(bool replace)> done) {
  // With nothing to replace, `done` runs synchronously with true and no box is shown.
  if (!FileExists(file)) {
    done(true);
    return;
  }
  // The completion moves into the answer lambda; only mbYes means replace, so No or the escape
  // answer keep the file.
  ui.MessageBox(file + " already exists.\nDo you want to replace it?", TMsgDlgType::mtConfirmation, mbYes | mbNo,
                mbNo, [done = std::move(done)](TMsgDlgButton answer) { done(answer == mbYes); });
}

void TListTicks::Set(int index, bool ticked) {
  // Any negative index acts as the root, not just -1.
  if (index < 0) {
    All = ticked;
    for (size_t i = 0; i < Items.size(); ++i) Items[i] = ticked;
    return;
  }
  // An index past the end is ignored and leaves the root as it is.
  if (static_cast<size_t>(index) >= Items.size()) return;
  Items[static_cast<size_t>(index)] = ticked;
  // Unticking an item never clears All; see the rule on TListTicks.
  if (ticked) All = true;
}

void THeadlessUserInterface::Report(const std::string& text) {
  // Quiet silences only standard error; the log sink still receives every text.
  if (!quiet_) std::fprintf(stderr, "%s\n", text.c_str());
  if (logSink_) logSink_(text);
}

// Example: buttons mbYes|mbNo with default mbOK: mbOK is not offered, so the loop below returns
// its first set bit, mbYes. With no buttons at all the result is mbOK.
TMsgDlgButton THeadlessUserInterface::DefaultAnswer(unsigned buttons, TMsgDlgButton defaultButton) {
  if (buttons & defaultButton) return defaultButton;
  // A default outside the offered buttons would be an answer nobody could give: take the
  // first offered button instead.
  for (unsigned bit = 1; bit <= mbIgnore; bit <<= 1)
    if (buttons & bit) return static_cast<TMsgDlgButton>(bit);
  return mbOK;
}

TListDialogAnswer THeadlessUserInterface::DefaultAnswer(const TListDialogRequest& request) {
  TListDialogAnswer answer;
  for (const TListDialogItem& item : request.Items) answer.Ticks.push_back(item.Ticked);
  // When Current is out of range (for example 0 with an empty list), Chosen keeps its -1.
  if (request.Current >= 0 && static_cast<size_t>(request.Current) < request.Items.size())
    answer.Chosen = request.Current;
  return answer;
}

void THeadlessUserInterface::ShowMessage(const std::string& text, TMsgDlgType type) {
  Report(std::string(TypeCaption(type)) + ": " + text);
}

void THeadlessUserInterface::MessageBox(const std::string& text, TMsgDlgType type, unsigned buttons,
                                        TMsgDlgButton defaultButton, TButtonAnswer done) {
  Report(std::string(TypeCaption(type)) + ": " + text);
  if (done) done(DefaultAnswer(buttons, defaultButton));
}

void THeadlessUserInterface::OpenFileDialog(const std::string& title, const std::vector<TFileFilter>&,
                                            const std::string&, TFileAnswer done) {
  Report(title + ": no file can be chosen without a display");
  if (done) done(std::nullopt);
}

void THeadlessUserInterface::SaveFileDialog(const std::string& title, const std::vector<TFileFilter>&,
                                            const std::string&, TFileAnswer done) {
  Report(title + ": no file can be chosen without a display");
  if (done) done(std::nullopt);
}

void THeadlessUserInterface::ListDialog(const TListDialogRequest& request, TListAnswer done) {
  // The conditional binds before the concatenation: an empty title reports the prompt alone,
  // otherwise "Title: Prompt".
  Report(request.Title.empty() ? request.Prompt : request.Title + ": " + request.Prompt);
  if (done) done(DefaultAnswer(request));
}

void THeadlessUserInterface::TextDialog(const std::string& title, const std::string& prompt,
                                        const std::string& initialText, TTextAnswer done) {
  Report(title + ": " + prompt);
  // OK with the text unchanged: the answer is the initial text itself.
  if (done) done(initialText);
}

void THeadlessUserInterface::Beep() {}

std::optional<std::string> THeadlessUserInterface::GetClipboardText(const std::string& format) {
  auto it = clipboard_.find(format);
  if (it == clipboard_.end()) return std::nullopt;
  return it->second;
}

void THeadlessUserInterface::SetClipboardText(const std::string& format, const std::string& text) {
  // Clearing first keeps one format at a time, so after this call GetClipboardText of any other
  // format returns no value.
  clipboard_.clear();
  clipboard_[format] = text;
}

TUserInterface& UserInterface() {
  static THeadlessUserInterface headless;
  // `installed` is read on every call, so a later SetUserInterface takes effect at once; the
  // headless fallback is built on first use.
  return installed ? *installed : headless;
}

void SetUserInterface(TUserInterface* ui) { installed = ui; }

}  // namespace tolvek
