/*
 * Measures one word in its font, sets its anchor point, and paints it at its position. SplitText
 * scans a string once, calling a sink for each word, tab and line break in order and expanding
 * backslash escapes inside words.
 */
#include "plot/pl_text.h"

#include "plot/pl_context.h"
#include "plot/pl_font.h"

namespace tolvek {

void TPLText::Process(TPLPass pass, TPLContext& context) {
  // The font is selected on both passes: painting needs it on the canvas, and measuring needs it
  // for both the extent and the metrics.
  const TPLFont& font = context.SelectFont(fontIndex, ClassName());
  TPLCanvas& canvas = context.Canvas();
  if (pass == TPLPass::ppPaint) {
    canvas.SetTextColor(clBlack);
    canvas.TextOut(context.ToDeviceX(x), context.ToDeviceY(y), text);
    return;
  }
  TPLSize extent = canvas.TextExtent(text);
  width = context.LengthToDocX(extent.cx);
  height = context.LengthToDocY(extent.cy);
  ascent = font.metrics.ascent;
  trailingSpace = font.blankWidth;
  switch (horzAnchor) {
    // For example, a width of 1200 with a centre anchor puts anchorX at 600.
    case haCenter: anchorX = width / 2; break;
    case haRight: anchorX = width; break;
    default: anchorX = 0; break;
  }
  int leading = font.metrics.internalLeading;
  switch (vertAnchor) {
    case vaLeading: anchorY = leading; break;
    // With an ascent of 350 and an internal leading of 40, the anchor is 175 + 40 = 215.
    case vaMiddle: anchorY = ascent / 2 + leading; break;
    case vaBaseline: anchorY = ascent; break;
    case vaBottom: anchorY = height; break;
    default: anchorY = 0; break;
  }
}

void SplitText(std::string_view text, TPLTextSink& sink) {
  // Words are kept whole whatever their length: a fixed word buffer would cut long words.
  std::string word;
  auto endWord = [&] {
    // A word is emitted only when it is non-empty, so runs of blanks or a leading blank produce no
    // empty words.
    if (!word.empty()) sink.Word(std::move(word));
    // The word is cleared after the move so the next word starts from a known empty string.
    word.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case ' ': endWord(); break;
      case '\t': endWord(); sink.Tab(); break;
      case '\r': endWord(); sink.LineBreak(); break;
      case '\\':
        // A backslash at the very end of the text is dropped.
        if (++i >= text.size()) break;
        switch (text[i]) {
          case '\\': word += '\\'; break;
          case '_': word += ' '; break;
          case 'n': endWord(); sink.LineBreak(); break;
          case 't': endWord(); sink.Tab(); break;
          default: break;
        }
        break;
      default: word += c; break;
    }
  }
  // Flushes the last word when the text does not end in a blank.
  endWord();
}

}  // namespace tolvek
