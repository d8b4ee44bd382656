// One word of a document, and the splitting of a text into words, tabs and line breaks.
#pragma once

#include <string>
#include <string_view>

#include "plot/pl_object.h"

namespace tolvek {

enum TPLHorzAnchor { haLeft = 0, haCenter = 1, haRight = 2 };
// Top, the internal leading, half the ascent plus the internal leading, the baseline, the
// full height.
enum TPLVertAnchor { vaTop = 0, vaLeading = 1, vaMiddle = 2, vaBaseline = 3, vaBottom = 4 };

class TPLText : public TPLFrame {
public:
  TPLText(std::string text, int fontIndex, int horzAnchor = haLeft, int vertAnchor = vaBaseline)
      : text(std::move(text)), fontIndex(fontIndex), horzAnchor(horzAnchor), vertAnchor(vertAnchor) {}

  std::string text;
  int fontIndex;
  int horzAnchor;
  int vertAnchor;

  // Measure: extent in the font, ascent and trailing blank from the font. A font index that
  // names no font fails with "TPLText.GetFont: font index error".
  void Process(TPLPass pass, TPLContext& context) override;
  const char* ClassName() const override { return "TPLText"; }
};

// What SplitText finds, in order.
class TPLTextSink {
public:
  virtual ~TPLTextSink() = default;
  virtual void Word(std::string word) = 0;
  virtual void Tab() = 0;
  virtual void LineBreak() = 0;
};

// Blanks end words (several act as one); TAB adds a tab and CR a line break. A backslash
// escapes: "\\" a backslash, "\_" a blank inside the word, "\n" a line break, "\t" a tab;
// any other escaped character is dropped.
void SplitText(std::string_view text, TPLTextSink& sink);

}  // namespace tolvek
