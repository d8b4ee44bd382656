// The LogMemo window's state, its factory and the headless window.
#include "scripthost/log_memo_window.h"

#include <cctype>
#include <cstdio>

#include "platform/debug_log.h"

namespace tolvek {

namespace {

// The function-local static is built on first use and starts empty. Until SetLogMemoWindowFactory
// installs a factory, NewLogMemoWindow builds headless windows.
TLogMemoWindowFactory& Factory() {
  static TLogMemoWindowFactory factory;
  return factory;
}

}  // namespace

// An empty function restores the headless fallback for windows made after this call.
void SetLogMemoWindowFactory(TLogMemoWindowFactory factory) { Factory() = std::move(factory); }

// A factory that returns nullptr also leads to the headless window, so the result is never null.
// The caller owns it until it calls LetGo.
TLogMemoWindow* NewLogMemoWindow() {
  if (Factory()) {
    if (TLogMemoWindow* window = Factory()()) return window;
  }
  return new THeadlessLogMemoWindow();
}

// Appends a new line, then calls LineAdded so a subclass can show or print it, and only after that
// reports lpLines. The headless window prints the line from LineAdded.
void TLogMemoWindow::Log(const std::string& text) {
  lines_.push_back(text);
  LineAdded(text);
  Changed(lpLines);
}

// AddToLine on an empty log first creates an empty line, so AddToLine("ab") after Clear leaves the
// lines as ["ab"]. LineAdded is not called, so the headless window prints nothing for text added
// this way.
void TLogMemoWindow::AddToLine(const std::string& text) {
  if (lines_.empty()) lines_.emplace_back();
  lines_.back() += text;
  Changed(lpLines);
}

void TLogMemoWindow::Clear() {
  lines_.clear();
  Changed(lpLines);
}

void TLogMemoWindow::SetVisible(bool visible) {
  visible_ = visible;
  Changed(lpVisible);
}

void TLogMemoWindow::SetCaption(const std::string& caption) {
  caption_ = caption;
  Changed(lpCaption);
}

void TLogMemoWindow::SetFontName(const std::string& name) {
  fontName_ = name;
  Changed(lpFont);
}

void TLogMemoWindow::SetFontSize(int size) {
  fontSize_ = size;
  Changed(lpFont);
}

// All four flags are cleared first, so the letters replace the style rather than add to it.
// Unknown letters are skipped. For example, "sbx" sets bold and strike-out, and FontStyle then
// returns "BS".
void TLogMemoWindow::SetFontStyle(const std::string& letters) {
  bold_ = italic_ = underline_ = strikeOut_ = false;
  for (unsigned char c : letters) {
    switch (std::toupper(c)) {
      case 'B': bold_ = true; break;
      case 'I': italic_ = true; break;
      case 'U': underline_ = true; break;
      case 'S': strikeOut_ = true; break;
      default: break;
    }
  }
  Changed(lpFont);
}

std::string TLogMemoWindow::FontStyle() const {
  std::string letters;
  if (bold_) letters += 'B';
  if (italic_) letters += 'I';
  if (underline_) letters += 'U';
  if (strikeOut_) letters += 'S';
  return letters;
}

void TLogMemoWindow::SetFontColor(int color) {
  fontColor_ = color;
  Changed(lpFont);
}

void TLogMemoWindow::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  Changed(lpGeometry);
}

void TLogMemoWindow::SetPosition(int left, int top) {
  left_ = left;
  top_ = top;
  Changed(lpGeometry);
}

void TLogMemoWindow::ShowStatusBar(bool shown) {
  statusBarShown_ = shown;
  Changed(lpStatusBar);
}

void TLogMemoWindow::SetStatusMsg(const std::string& text) {
  statusMsg_ = text;
  Changed(lpStatusBar);
}

void TLogMemoWindow::ShowProgressPanel(bool shown) {
  progressShown_ = shown;
  Changed(lpProgress);
}

void TLogMemoWindow::SetActionText(const std::string& text) {
  actionText_ = text;
  Changed(lpProgress);
}

void TLogMemoWindow::SetProgress(int position) {
  progress_ = position;
  Changed(lpProgress);
}

void TLogMemoWindow::SetUseRichEdit(bool rich) {
  rich_ = rich;
  Changed(lpEditor);
}

// The base window ignores `remain` and deletes itself at once, so the caller must not use its
// pointer after this call.
void TLogMemoWindow::LetGo(bool) {
  // Nothing shows it, so nothing keeps it.
  OnUserClose = nullptr;
  delete this;
}

// fwrite writes every byte of the line, including any embedded NUL. The flush makes each line
// appear at once, even when standard output is buffered.
void THeadlessLogMemoWindow::LineAdded(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  DebugInfo(line);
}

}  // namespace tolvek
