// One source page of the script debugger: the script's text in a fixed font with line numbers,
// the current position and the breakpoints marked; a click in the line-number margin asks for
// the line's breakpoint to be toggled.
#pragma once

#include <QPlainTextEdit>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvek {

class TScriptSourceView : public QPlainTextEdit {
  Q_OBJECT
public:
  // `text`: the source's bytes as the script's positions count them, or null when they cannot
  // be had (the page then says so).
  TScriptSourceView(uint16_t storageID, const std::string& name, const std::string* text,
                    QWidget* parent = nullptr);

  uint16_t StorageID() const { return storageID_; }
  const std::string& SourceName() const { return name_; }
  // Whether the source's text could be read (positions are marked only then).
  bool HasText() const { return hasText_; }

  // Marks the element at `position` (`length` characters) as current and scrolls to it.
  void SetCurrent(int32_t position, int32_t length);
  void ClearCurrent();
  // The breakpoints: character positions and lengths of their tokens, and their lines.
  struct TMark {
    int32_t Position;
    int32_t Length;
    int32_t Line;
  };
  void SetBreakpoints(std::vector<TMark> marks);
  bool LineHasBreakpoint(int32_t line) const;

  // The margin with the line numbers, and where line `line` (from 1) is drawn in it.
  QWidget* Gutter() const { return gutter_; }
  int LineTop(int32_t line) const;

  // Called with the line (from 1) the user clicked in the margin.
  std::function<void(int32_t line)> OnGutterClicked;

  // `bytes` with its characters where the script's positions count them: bytes as characters,
  // and CR LF or a lone CR kept at their length.
  static QString SourceText(std::string bytes);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  friend class TScriptSourceGutter;
  int GutterWidth() const;
  void PaintGutter(QPaintEvent* event);
  void UpdateMarks();

  uint16_t storageID_;
  std::string name_;
  bool hasText_ = false;
  QWidget* gutter_;
  int32_t currentPosition_ = -1;
  int32_t currentLength_ = 0;
  std::vector<TMark> breakpoints_;
};

}  // namespace tolvek
