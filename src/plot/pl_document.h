// A whole document: fonts and pens by index, a header and a footer on every page, and the
// body, a flow box spread over pages between them. Sizes and margins are document units
// (1/100 mm); the defaults are an A4 page with 20 mm margins.
#pragma once

#include <string>

#include "plot/pl_box.h"
#include "plot/pl_font.h"

namespace tolvek {

class TPLDocument : public TPLObject {
public:
  TPLDocument();

  // Appends a font and answers its index (0 for the first).
  int AddFont(const std::string& name, int size, unsigned style);
  // Removes the font at index 0, if any; the others move down and are renumbered 0..n-1.
  void DeleteFirstFont();
  int FontCount() const { return static_cast<int>(fonts_->Count()); }
  // nullptr when `index` names no font.
  TPLFont* FontAt(int index) const;
  int AddPen(int width);
  TPLPen* PenAt(int index) const;

  TPLFlowBox& Body() { return *body_; }
  TPLTextBox& Header() { return *header_; }
  TPLTextBox& Footer() { return *footer_; }
  // The number of pages of the body after the last layout.
  int PageCount() const { return body_->PageCount(); }

  int pageWidth = 21000;
  int pageHeight = 29700;
  int headerHeight = 0;  // results of the layout
  int footerHeight = 0;
  int headerGap = 800;
  int footerGap = 800;
  int topMargin = 2000;
  int bottomMargin = 2000;
  int leftMargin = 2000;
  int rightMargin = 2000;
  int defaultTabWidth = 500;

  void Process(TPLPass pass, TPLContext& context) override;
  const char* ClassName() const override { return "TPLDocument"; }

private:
  TPLRef<TPLCollection> fonts_;
  TPLRef<TPLCollection> pens_;
  TPLRef<TPLFlowBox> body_;
  TPLRef<TPLTextBox> header_;
  TPLRef<TPLTextBox> footer_;
};

}  // namespace tolvek
