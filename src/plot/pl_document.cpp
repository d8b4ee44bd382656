/*
 * Builds a document out of a font list, a pen list, a header, a footer and a flow-box body. It
 * lays them out on the measure pass and paints them on the paint pass. Fonts and pens are
 * addressed by their position in their lists. The measure pass sets the page geometry of the
 * header, footer and body from the margins and gaps, and paints reuse that layout unchanged.
 */
#include "plot/pl_document.h"

#include "plot/pl_context.h"

namespace tolvek {

TPLDocument::TPLDocument()
    : fonts_(MakePL<TPLCollection>()),
      pens_(MakePL<TPLCollection>()),
      body_(MakePL<TPLFlowBox>()),
      header_(MakePL<TPLTextBox>()),
      footer_(MakePL<TPLTextBox>()) {
  body_->TabList();
  header_->autoHeight = true;
  footer_->autoHeight = true;
}

// The new font's index is the count before it is added, so the first font gets 0.
int TPLDocument::AddFont(const std::string& name, int size, unsigned style) {
  int index = FontCount();
  fonts_->Add(MakePL<TPLFont>(index, name, size, style));
  return index;
}

void TPLDocument::DeleteFirstFont() {
  // An empty list is left alone, so calling this with no fonts does nothing.
  if (fonts_->Count() == 0) return;
  fonts_->Delete(0);
  // Words select fonts by list position; the indexes follow so both stay the same thing.
  for (size_t i = 0; i < fonts_->Count(); ++i) static_cast<TPLFont*>(fonts_->At(i))->index = static_cast<int>(i);
}

TPLFont* TPLDocument::FontAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= fonts_->Count()) return nullptr;
  return static_cast<TPLFont*>(fonts_->At(static_cast<size_t>(index)));
}

int TPLDocument::AddPen(int width) {
  int index = static_cast<int>(pens_->Count());
  pens_->Add(MakePL<TPLPen>(index, width));
  return index;
}

TPLPen* TPLDocument::PenAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= pens_->Count()) return nullptr;
  return static_cast<TPLPen*>(pens_->At(static_cast<size_t>(index)));
}

void TPLDocument::Process(TPLPass pass, TPLContext& context) {
  // Painting only replays the layout from the last measure pass, so a measure pass must come
  // first.
  if (pass == TPLPass::ppPaint) {
    header_->Process(pass, context);
    footer_->Process(pass, context);
    body_->Process(pass, context);
    return;
  }
  // With the defaults, the content width is 21000 - 2000 - 2000 = 17000.
  const int contentWidth = pageWidth - leftMargin - rightMargin;
  header_->x = leftMargin;
  header_->y = topMargin;
  header_->width = contentWidth;
  footer_->x = leftMargin;
  footer_->width = contentWidth;
  // Fonts and pens are measured first because text measured later reads their metrics and blank
  // width.
  fonts_->Process(pass, context);
  pens_->Process(pass, context);
  // The header and footer are measured before the body so that their heights can fix the body's
  // space.
  header_->Process(pass, context);
  footer_->Process(pass, context);
  headerHeight = header_->height;
  footerHeight = footer_->height;

  body_->autoHeight = false;
  body_->TabList().defaultWidth = defaultTabWidth;
  body_->x = leftMargin;
  // For example, a header 500 high puts the body at 500 + 2000 + 800 = 3300.
  body_->y = headerHeight + topMargin + headerGap;
  body_->width = contentWidth;
  // Continuing the example with a footer 400 high: 29700 - 3300 - 800 - 400 - 2000 = 23200.
  body_->height = pageHeight - body_->y - footerGap - footerHeight - bottomMargin;
  // The footer can only be placed once its measured height is known, so its y is set after
  // measuring it.
  footer_->y = pageHeight - bottomMargin - footerHeight;
  body_->Process(pass, context);
}

}  // namespace tolvek
