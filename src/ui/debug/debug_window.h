// The debug window: the text pane the debug manager writes its accepted lines into, with
// "Clear", "Break", "Filter..." (the filter editor) and "Save..." (the pane as a text file).
#pragma once

#include <QWidget>

#include "runtime/debug_manager.h"

class QPlainTextEdit;

namespace tolvek {

class TDebugFilterEditor;

class TDebugWindow : public QWidget, public TDebugOutputTarget {
  Q_OBJECT
public:
  // Lines kept in the pane; beyond them the oldest go, so a long run never empties the pane
  // all at once.
  static constexpr int kMaxLines = 100000;

  // Becomes the output target of `manager` (which must outlive the window's use of it; the
  // window lets go of the manager itself when it goes first).
  explicit TDebugWindow(TDebugManager& manager, QWidget* parent = nullptr);
  ~TDebugWindow() override;

  bool AppendLine(const std::string& line) override;
  void Clear() override;

  // The pane's lines.
  QStringList Lines() const;
  // Writes the pane to `fileName` as text, one line per line; fails with EError.
  void SaveToFile(const std::string& fileName) const;
  TDebugFilterEditor& FilterEditor() const { return *filterEditor_; }

private:
  void Break();
  void ShowFilterEditor();
  void Save();
  bool ManagerAlive() const;

  TDebugManager& manager_;
  QPlainTextEdit* text_;
  TDebugFilterEditor* filterEditor_;
};

}  // namespace tolvek
