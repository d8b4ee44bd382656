// Flow boxes over pages, tables, whole documents, the context's mapping and printing, all on
// a canvas of fixed metrics.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_canvas.h"
#include "plot/pl_document.h"
#include "plot/pl_error.h"
#include "plot/pl_table.h"
#include "plot/pl_text.h"

namespace tolvek {
namespace {

using test::TFakeCanvas;
using test::TUnitContext;

// A document of one font (size 200: lines 200 high, characters 100 wide) with a body that is
// `bodyHeight` high: page 10000 high, no margins, gaps, header or footer.
struct TDocFixture {
  TUnitContext unit;
  TPLRef<TPLDocument> document = MakePL<TPLDocument>();

  // With no margins, gaps, header or footer, the whole page of height bodyHeight is body.
  explicit TDocFixture(int bodyHeight = 1000) {
    document->AddFont("Sans", 200, 0);
    document->pageWidth = 10000;
    document->pageHeight = bodyHeight;
    document->topMargin = document->bottomMargin = document->leftMargin = document->rightMargin = 0;
    document->headerGap = document->footerGap = 0;
    unit.context.SetDocument(document.Get());
  }
  TPLFlowBox& Body() { return document->Body(); }
  void Render() { unit.context.Render(); }
  // The calls are cleared first, so Texts returns only what this page painted.
  std::vector<std::string> PaintPage(int page) {
    unit.canvas.calls.clear();
    unit.context.SetCurrentPage(page);
    unit.context.Paint();
    return unit.canvas.Texts();
  }
};

TEST(PlotFlowBox, LinesThatDoNotFitStartANewPage) {
  TDocFixture f(1000);  // five lines of 200 fit
  // Each AddText adds a word and a break, which are two items per line: 8 lines make items 0 to
  // 15.
  for (int i = 0; i < 8; ++i) f.Body().AddText("w" + std::to_string(i) + "\\n");
  f.Render();
  ASSERT_EQ(f.document->PageCount(), 2);
  // Each line is a word and its break: page 0 holds lines 0..4.
  EXPECT_EQ(f.Body().Page(0).first, 0u);
  // Five lines of 200 fill the 1000-high page, so page 0 ends at item 9, the fifth line's break.
  EXPECT_EQ(f.Body().Page(0).last, 9u);
  EXPECT_EQ(f.Body().Page(1).first, 10u);
  EXPECT_EQ(f.Body().Page(1).last, 15u);
  // Each line's y is 200 times its row on the page.
  EXPECT_EQ(f.PaintPage(1), (std::vector<std::string>{"w5 0 0", "w6 0 200", "w7 0 400"}));
  EXPECT_EQ(f.PaintPage(0).size(), 5u);
  EXPECT_TRUE(f.PaintPage(2).empty()) << "a page index beyond the pages paints no body";
  EXPECT_TRUE(f.PaintPage(-1).empty());
}

TEST(PlotFlowBox, LineTallerThanTheBoxGetsAPageAfterAnEmptyOne) {
  // The 200-high line cannot fit in a 100-high body on any page.
  TDocFixture f(100);
  f.Body().AddText("tall");
  f.Render();
  ASSERT_EQ(f.document->PageCount(), 2);
  // Page 0 stays empty, and the line gets page 1 on its own even though it still overflows there.
  EXPECT_TRUE(f.Body().Page(0).Empty());
  EXPECT_EQ(f.Body().Page(1).first, 0u);
  EXPECT_EQ(f.Body().Page(1).last, 0u);
  EXPECT_TRUE(f.PaintPage(0).empty());
  EXPECT_EQ(f.PaintPage(1), (std::vector<std::string>{"tall 0 0"}));
}

TEST(PlotFlowBox, EmptyBodyHasOneEmptyPage) {
  TDocFixture f;
  f.Render();
  ASSERT_EQ(f.document->PageCount(), 1);
  EXPECT_TRUE(f.Body().Page(0).Empty());
  EXPECT_TRUE(f.PaintPage(0).empty());
}

TEST(PlotTable, RowsAreAsTallAsTheirTallestCell) {
  TDocFixture f(10000);
  f.Body().AddText("before\\n");
  // "before" and its break take items 0 and 1, so the table's first cell is item 2.
  auto table = TPLTable::Create(f.Body(), 1000, 2);
  table->minRowHeight = 300;
  // Column 0 keeps the width passed to Create (1000), and column 1 is widened to 1500.
  table->SetColumnWidth(1, 1500);
  EXPECT_EQ(table->FirstCell(), 2u);
  table->NewCell().AddText("a");
  // "b\nc" is two lines, 400 high, so the whole of row 0 becomes 400 high.
  table->NewCell().AddText("b\\nc");
  // The border applies to cells made from here on, not to the two already made.
  table->Border().SetAll(10, 0);
  table->NewCell().AddText("d");
  table->NewCell().AddText("e");
  table->NewCell().AddText("f");  // a row of its own, not completed
  f.Body().AddText("after");
  f.Render();
  EXPECT_EQ(table->CellCount(), 5);
  // Five cells in two columns make two complete rows. The fifth cell, alone, is not counted as a
  // row.
  EXPECT_EQ(table->RowCount(), 2);
  struct Expect {
    const char* what;
    int x, y, width, height;
  } cells[] = {
      {"row 0 col 0: as tall as the cell beside it", 0, 200, 1000, 400},
      {"row 0 col 1: its own width", 1000, 200, 1500, 400},
      {"row 1 col 0: the minimum height", 0, 600, 1000, 300},
      {"row 1 col 1", 1000, 600, 1500, 300},
      {"row 2 col 0: bordered, so 20 taller than its line", 0, 900, 1000, 300},
  };
  // Rows are stacked from y = 200, below "before": row 0 spans 200 to 600, row 1 is held at the
  // 300 minimum from 600 to 900, and row 2 starts at 900.
  for (int i = 0; i < 5; ++i) {
    const TPLTextBox& cell = table->Cell(i);
    EXPECT_EQ(cell.x, cells[i].x) << cells[i].what;
    EXPECT_EQ(cell.y, cells[i].y) << cells[i].what;
    EXPECT_EQ(cell.width, cells[i].width) << cells[i].what;
    EXPECT_EQ(cell.height, cells[i].height) << cells[i].what;
  }
  EXPECT_FALSE(table->Cell(1).HasBorder());
  EXPECT_TRUE(table->Cell(2).HasBorder()) << "cells made after the border share it";
  // The uncompleted row shares its line with what follows: "after" sits on the cell's bottom.
  auto texts = f.PaintPage(0);
  EXPECT_EQ(texts.back(), "after 1000 1050");
}

TEST(PlotDocument, HeaderBodyAndFooterArePlacedOnEveryPage) {
  TUnitContext unit;
  // Only the font is set, so the page size, margins and gaps below come from the document's own
  // settings.
  auto document = MakePL<TPLDocument>();
  document->AddFont("Sans", 200, 0);
  unit.context.SetDocument(document.Get());
  document->Header().AddText("Head\\nline");
  document->Footer().AddText("Foot");
  for (int i = 0; i < 200; ++i) document->Body().AddText("word" + std::to_string(i) + "\\n");
  unit.context.Render();
  EXPECT_EQ(document->headerHeight, 400);
  EXPECT_EQ(document->footerHeight, 200);
  const TPLFlowBox& body = document->Body();
  EXPECT_EQ(body.x, 2000);
  // The body's top is the top margin (2000), plus the two-line header (400), plus the header gap
  // (800), which is 3200.
  EXPECT_EQ(body.y, 400 + 2000 + 800);
  EXPECT_EQ(body.width, 21000 - 4000);
  // The body's height is 29700 less its top (3200), the footer gap (800), the footer (200) and the
  // bottom margin (2000), which is 23500, or 117 lines.
  EXPECT_EQ(body.height, 29700 - 3200 - 800 - 200 - 2000);
  EXPECT_EQ(document->Footer().y, 29700 - 2000 - 200);
  // 23500 / 200 = 117 lines on a page.
  ASSERT_EQ(document->PageCount(), 2);
  unit.context.SetCurrentPage(1);
  unit.canvas.calls.clear();
  unit.context.Paint();
  auto texts = unit.canvas.Texts();
  // Page 1 paints two header lines, the footer and the remaining 200 - 117 = 83 words.
  ASSERT_EQ(texts.size(), 3u + 200 - 117);
  EXPECT_EQ(texts[0], "Head 2000 2000");
  EXPECT_EQ(texts[2], "Foot 2000 27500");
  EXPECT_EQ(texts[3], "word117 2000 3200");
  EXPECT_EQ(unit.canvas.clipDepth, 0);
}

TEST(PlotDocument, BoxesClipToTheirInnerRectangleAndDrawTheirBorder) {
  TDocFixture f(10000);
  // Pen index 0 has width 0 and index 1 has width 30. SetAll(50, 1) gives every side a width of 50
  // and pen 1, and the left side is then set back to pen 0.
  f.document->AddPen(0);
  f.document->AddPen(30);
  auto box = MakePL<TPLTextBox>();
  box->width = 1000;
  box->height = 500;
  box->Border().SetAll(50, 1);
  box->Border().leftPen = 0;
  box->AddText("x");
  f.Body().AddBox(box);
  f.Render();
  f.PaintPage(0);
  // The header and footer are empty, so they get clips of one unit in height.
  std::vector<std::string> expected = {
      "clip 0 0 10001 1", "unclip",          // the empty header
      "clip 0 10000 10001 10001", "unclip",  // the empty footer
      "clip 0 0 10001 10001",                // the body
      "clip 50 50 951 451",    // the box inside its border, one pixel more
      "text x 50 50",
      "unclip",
      "pen 30 solid", "move 0 0", "line 1000 0",       // top
      "pen 30 solid", "move 0 500", "line 1000 500",   // bottom
      "pen 30 solid", "move 1000 0", "line 1000 500",  // right; the left side has pen 0
      "unclip",
  };
  EXPECT_EQ(f.unit.canvas.calls, expected);
}

TEST(PlotContext, ScaleFractions) {
  struct Case {
    const char* what;
    double scale;
    bool usable;
    int64_t p, q;
  } cases[] = {
      {"one", 1.0, true, 1, 1},
      {"a half", 0.5, true, 1, 2},
      {"a third, within 0.1 %", 1.0 / 3, true, 341, 1024},
      {"printer pixels per unit", 0.4724, true, 121, 256},
      {"negative scale converges on its magnitude", -2.0, true, -2, 1},
      {"zero", 0.0, false, 0, 1},
      {"not a number", std::nan(""), false, 0, 1},
      {"infinite", std::numeric_limits<double>::infinity(), false, 0, 1},
      {"too small to be exact", 1e-12, false, 0, 1},
  };
  for (const auto& c : cases) {
    int64_t p = 7, q = 7;
    // p and q start at 7, so the check also shows that failing cases overwrite them with 0/1. The
    // usable cases expect power-of-two denominators, for example 121/256 ≈ 0.4727.
    EXPECT_EQ(ScaleFraction(c.scale, p, q), c.usable) << c.what;
    EXPECT_EQ(p, c.p) << c.what;
    EXPECT_EQ(q, c.q) << c.what;
  }
}

TEST(PlotContext, MapsDocumentUnitsToDevicePixels) {
  TFakeCanvas canvas;
  TPLContext context(&canvas);
  // 2000 units map onto 1000 pixels across (p/q = 1/2), and 1000 units map onto 2000 pixels down
  // (2/1).
  context.SetWindow({100, 200, 2100, 1200});      // 2000 x 1000 units
  context.SetViewport({-10, 5, 990, 2005});       // 1000 x 2000 pixels
  ASSERT_TRUE(context.UpdateScale());
  EXPECT_EQ(context.ScaleP(false), 1);
  EXPECT_EQ(context.ScaleQ(false), 2);
  EXPECT_EQ(context.ScaleP(true), 2);
  EXPECT_EQ(context.ToDeviceX(100), -10);  // the window's corner on the viewport's
  EXPECT_EQ(context.ToDeviceY(200), 5);
  context.SetOffset({1000, 50});
  // The offset is added before mapping. X: -10 + (0 + 1000 - 100) / 2 = 440. Y: 5 + (0 + 50 - 200)
  // * 2 = -295.
  EXPECT_EQ(context.ToDeviceX(0), 440);
  EXPECT_EQ(context.ToDeviceY(0), -400 + 5 + 100);
  // Lengths are truncated: 333 / 2 = 166, and back again 166 * 2 = 332, 7 / 2 = 3.
  EXPECT_EQ(context.LengthToDeviceX(333), 166);
  EXPECT_EQ(context.LengthToDocX(166), 332);
  EXPECT_EQ(context.LengthToDocY(7), 3);
}

TEST(PlotContext, EmptyWindowOrViewportMeasuresAndPaintsNothing) {
  struct Case {
    const char* what;
    TPLRect window, viewport;
  } cases[] = {
      {"empty viewport", {0, 0, 1000, 1000}, {0, 0, 0, 0}},
      {"empty window", {0, 0, 0, 0}, {0, 0, 100, 100}},
      {"flat viewport", {0, 0, 1000, 1000}, {0, 0, 100, 0}},
  };
  for (const auto& c : cases) {
    TDocFixture f;
    f.Body().AddText("word");
    f.unit.context.SetWindow(c.window);
    f.unit.context.SetViewport(c.viewport);
    f.unit.context.Render();
    f.unit.context.Paint();
    EXPECT_FALSE(f.unit.context.Usable()) << c.what;
    // Each case has a zero width or height. Render and Paint then leave the canvas without a
    // single call.
    EXPECT_TRUE(f.unit.canvas.calls.empty()) << c.what;
  }
}

// A printer of 10 pixels per millimetre whose printable area starts 50 pixels into the paper.
class TFakePrinter : public TPLPrinter {
public:
  TFakeCanvas canvas;
  std::vector<std::string> log;
  bool failPaint = false;

  // The printable area is 1900 x 2800 pixels on 190 x 280 mm, which is 10 pixels per mm. The paper
  // is 2100 x 2970, and the printable area starts 50 pixels across and 60 down.
  TPLPrinterGeometry Geometry() const override { return {1900, 2800, 190, 280, 2100, 2970, 50, 60}; }
  TPLCanvas& Canvas() override { return canvas; }
  void BeginDoc() override { log.push_back("begin"); }
  // Each page entry logs how many texts have been painted so far, so the differences show what
  // each page added.
  void NewPage() override { log.push_back("page " + std::to_string(canvas.Texts().size())); }
  void EndDoc() override { log.push_back("end " + std::to_string(canvas.Texts().size())); }
  void Abort() override { log.push_back("abort"); }
};

TEST(PlotPrintContext, SetupCountsFromThePapersCorner) {
  TFakePrinter printer;
  TPLPrintContext context(printer);
  context.SetupPrinter(100);
  EXPECT_EQ(context.PageSize(), (TPLSize{21000, 29700}));
  // Device coordinates count from the printable area, so the paper's corner lies at -50. 1000
  // units are 100 pixels, which land at 100 - 60.
  EXPECT_EQ(context.ToDeviceX(0), -50);
  EXPECT_EQ(context.ToDeviceY(1000), 100 - 60);
}

TEST(PlotPrintContext, FinishPrintsEveryPageWithABreakBetween) {
  TFakePrinter printer;
  TPLPrintContext context(printer);
  context.SetupPrinter(100);
  auto document = MakePL<TPLDocument>();
  // The body holds 23700 units, which is 59 full lines of 400, so 120 lines need 59, 59 and 2, or
  // 3 pages.
  document->AddFont("Sans", 400, 0);  // 40 pixels: 23700 units hold 59 lines
  document->Footer().AddText("footer");
  for (int i = 0; i < 120; ++i) document->Body().AddText("w\\n");
  context.SetDocument(document.Get());
  // Without BeginPrint, FinishPrint leaves the printer untouched.
  context.FinishPrint();
  EXPECT_TRUE(printer.log.empty()) << "finishing without printing does nothing";
  context.BeginPrint();
  EXPECT_THROW(
      {
        try {
          context.BeginPrint();
        } catch (const EPLError& e) {
          EXPECT_STREQ(e.what(), "already printing");
          throw;
        }
      },
      EPLError);
  context.FinishPrint();
  EXPECT_FALSE(context.Printing());
  EXPECT_EQ(document->PageCount(), 3);
  // Each page also carries its footer: 59 words and the footer, twice, then 2 and the footer.
  EXPECT_EQ(printer.log, (std::vector<std::string>{"begin", "page 60", "page 120", "end 123"}));
}

TEST(PlotPrintContext, AbortEndsThePrintersDocument) {
  TFakePrinter printer;
  {
    TPLPrintContext context(printer);
    context.AbortPrint();
    EXPECT_TRUE(printer.log.empty());
    context.BeginPrint();
    context.AbortPrint();
    EXPECT_FALSE(context.Printing());
    // Printing is left running here, so the context's destruction at the closing brace produces
    // the second abort.
    context.BeginPrint();
  }
  EXPECT_EQ(printer.log, (std::vector<std::string>{"begin", "abort", "begin", "abort"}))
      << "a context that goes while printing aborts the printer's document";
}

TEST(PlotViewContext, ScaleFollowsTheClientArea) {
  TFakeCanvas canvas;
  TPLViewContext context(&canvas);
  // Each pixel stands for 100/3 units: 300 * 100 / 3 = 10000, and 200 * 100 / 3 = 6666.7, which
  // rounds to 6667.
  context.SetScale(100, 3);
  context.Resize(300, 200);
  EXPECT_EQ(context.Window(), (TPLRect{0, 0, 10000, 6667}));
  EXPECT_EQ(context.Viewport(), (TPLRect{0, 0, 300, 200}));
  context.Resize(0, 0);
  EXPECT_EQ(context.Viewport(), (TPLRect{0, 0, 300, 200})) << "an empty client area keeps the mapping";
  ASSERT_TRUE(context.UpdateScale());
  // 1000 units at 3/100 pixels per unit give 30.
  EXPECT_EQ(context.LengthToDeviceX(1000), 30);
}

}  // namespace
}  // namespace tolvek
