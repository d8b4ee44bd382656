// The window of a "LogMemo" script object as a port: a log editor (plain or rich), a status bar
// with one panel and a progress panel with an action text and a progress bar. The base keeps the
// window's state, so that every reading method answers the same with or without a display; the
// desktop build shows it as a Qt window, a run without windows writes each log line to standard
// output and the debug log.
//
// Main thread only. The script object owns its window until it lets it go (LetGo): the window
// then frees itself, at once or, with "Remain", when the user closes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvek {

class TLogMemoWindow {
public:
  // What a change touched, for the windows that show it.
  enum TPart : uint8_t { lpLines, lpVisible, lpCaption, lpFont, lpGeometry, lpStatusBar, lpProgress, lpEditor };

  TLogMemoWindow() = default;
  virtual ~TLogMemoWindow() = default;
  TLogMemoWindow(const TLogMemoWindow&) = delete;
  TLogMemoWindow& operator=(const TLogMemoWindow&) = delete;

  void Log(const std::string& text);
  void AddToLine(const std::string& text);
  void Clear();
  void SetVisible(bool visible);
  void SetCaption(const std::string& caption);
  void SetFontName(const std::string& name);
  void SetFontSize(int size);
  // "B" bold, "I" italic, "U" underline, "S" strike-out, in any case and order.
  void SetFontStyle(const std::string& letters);
  // The set styles in the order B, I, U, S.
  std::string FontStyle() const;
  // 0x00BBGGRR.
  void SetFontColor(int color);
  void SetSize(int width, int height);
  void SetPosition(int left, int top);
  void ShowStatusBar(bool shown);
  void SetStatusMsg(const std::string& text);
  void ShowProgressPanel(bool shown);
  void SetActionText(const std::string& text);
  void SetProgress(int position);
  void SetUseRichEdit(bool rich);

  // The script object is done with the window; `remain`: it stays until the user closes it.
  // The window frees itself (the caller's pointer is void after the call).
  virtual void LetGo(bool remain);

  const std::vector<std::string>& Lines() const { return lines_; }
  bool Visible() const { return visible_; }
  const std::string& Caption() const { return caption_; }
  const std::string& FontName() const { return fontName_; }
  int FontSize() const { return fontSize_; }
  int FontColor() const { return fontColor_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Left() const { return left_; }
  int Top() const { return top_; }
  bool StatusBarShown() const { return statusBarShown_; }
  const std::string& StatusMsg() const { return statusMsg_; }
  bool ProgressPanelShown() const { return progressShown_; }
  const std::string& ActionText() const { return actionText_; }
  int Progress() const { return progress_; }
  bool RichEdit() const { return rich_; }

  // The user closed the window; set by the script object while it holds the window.
  std::function<void()> OnUserClose;

protected:
  // A part of the state changed; windows that show it redraw that part.
  virtual void Changed(TPart) {}
  // A line was added by Log (AddToLine changes the last line only).
  virtual void LineAdded(const std::string&) {}

private:
  std::vector<std::string> lines_;
  bool visible_ = false;
  std::string caption_ = "Script window";
  std::string fontName_ = "Courier New";
  int fontSize_ = 10;
  bool bold_ = false, italic_ = false, underline_ = false, strikeOut_ = false;
  int fontColor_ = 0;
  int width_ = 400, height_ = 300, left_ = 100, top_ = 100;
  bool statusBarShown_ = true;
  std::string statusMsg_;
  bool progressShown_ = false;
  std::string actionText_;
  int progress_ = 0;
  bool rich_ = false;
};

using TLogMemoWindowFactory = std::function<TLogMemoWindow*()>;

// Installs the factory of the desktop build (nullptr: the headless window).
void SetLogMemoWindowFactory(TLogMemoWindowFactory factory);
// A new window (hidden), from the installed factory or the headless one.
TLogMemoWindow* NewLogMemoWindow();

// Without a display: each log line goes to standard output and to the debug log.
class THeadlessLogMemoWindow : public TLogMemoWindow {
protected:
  void LineAdded(const std::string& line) override;
};

}  // namespace tolvek
