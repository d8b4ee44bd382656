// The script debugger window: one page per source of the debugged script with the current
// position and the breakpoints (a click in the line-number margin toggles the line's
// breakpoint, F5 the one under the cursor), the operand, dictionary and call stacks, the name
// spaces, the counters "ObjectCount" and "RefCount", and the run (F9), step into (F7) and step
// over (F8) commands.
//
// Every debugged script task makes its own debugger; the window serves them all, one at a time:
// it follows the debugger that started last or stopped last, and keeps showing what it showed
// when that debugger goes.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace tolvek {

class TScriptDebugger;
class TScriptSourceView;

class TScriptDebuggerForm : public QWidget {
  Q_OBJECT
public:
  explicit TScriptDebuggerForm(QWidget* parent = nullptr);
  // Takes the window's factory out again when it installed one.
  ~TScriptDebuggerForm() override;

  // Makes every debugger created from now on report to this window.
  void InstallAsDebuggerView();

  // The debugger the window follows, or null.
  TScriptDebugger* Debugger() const { return debugger_; }
  // The line of the current position (0: none) and its source.
  int32_t CurrentLine() const { return currentLine_; }
  uint16_t CurrentSource() const { return currentSource_; }
  // The last text the debugger showed ("Script Finished!", a runtime error).
  QString Message() const;
  // The page of a source, or null.
  TScriptSourceView* SourcePage(uint16_t storageID) const;
  int PageCount() const;

  // Commands to the debugged task.
  void Run();
  void StepInto();
  void StepOver();
  // Toggles the breakpoint under the cursor of the current page.
  void ToggleBreakAtCursor();
  // Takes the breakpoints of `line` away, or sets one on its first executable name.
  void ToggleBreakAtLine(uint16_t storageID, int32_t line);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class TQtScriptDebuggerView;

  // The front end's notifications (from the debugger's view).
  void Attach(TScriptDebugger& debugger);
  void Detach(TScriptDebugger& debugger);
  void AddSource(uint16_t storageID, const std::string& name);
  void ShowPosition(uint16_t storageID, int32_t position, int32_t length, int32_t line);
  void ClearPosition();
  void ShowMessage(const std::string& text);
  void UpdateViews();

  void Clear();
  void RefreshBreakpoints(uint16_t storageID);
  void UpdateCommands();
  // Runs a command on the debugger, showing its failure.
  template <class F>
  void Command(F&& command);

  TScriptDebugger* debugger_ = nullptr;
  int32_t currentLine_ = 0;
  uint16_t currentSource_ = 0;

  QTabWidget* pages_;
  QListWidget* operands_;
  QListWidget* dictionaries_;
  QListWidget* calls_;
  QListWidget* namespaces_;
  QLabel* objectCount_;
  QLabel* refCount_;
  QLabel* message_;
  QPushButton* run_;
  QPushButton* stepInto_;
  QPushButton* stepOver_;
  QPushButton* toggle_;
};

}  // namespace tolvek
