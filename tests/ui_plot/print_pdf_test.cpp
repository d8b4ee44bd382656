// A generated three-page document printed into a PDF file: header and footer on every page,
// tabs, a table and a chart with two graphs. The poppler tools read the file back.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "plot/pl_chart.h"
#include "plot/pl_context.h"
#include "plot/pl_document.h"
#include "plot/pl_error.h"
#include "plot/pl_table.h"
#include "plot_fixture.h"
#include "ui/plot/pl_view_control.h"
#include "ui/plot/qt_pl_canvas.h"
#include "ui/plot/qt_printer.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  int rc = pclose(pipe);
  if (status) *status = rc;
  return out;
}

bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name + " 2>/dev/null").size() > 0; }

// A sine and a cosine over one period, 400 points each.
struct TWave {
  double phase;
  int next = 0;
  void First(double& x, double& y, bool& end) {
    next = 0;
    Next(x, y, end);
  }
  void Next(double& x, double& y, bool& end) {
    end = next > 400;
    x = next * 0.005;
    y = std::sin(2 * M_PI * x + phase);
    ++next;
  }
};

// Three pages: the first with tabs, a table and a chart; the second a box as tall as the
// body; the third a closing paragraph.
struct TSampleDocument {
  TPLRef<TPLDocument> document = MakePL<TPLDocument>();
  TWave sine{0}, cosine{M_PI / 2};

  explicit TSampleDocument(TPLContext& context) {
    TPLDocument& doc = *document;
    doc.AddFont("DejaVu Sans", 400, 0);
    doc.AddFont("DejaVu Sans", 700, fsBold);
    doc.AddFont("DejaVu Sans", 300, fsItalic);
    doc.AddPen(0);
    doc.AddPen(20);
    doc.Header().fontIndex = 2;
    doc.Header().AddText("Tolvek\\_print\\_sample");
    doc.Footer().fontIndex = 2;
    doc.Footer().alignment = alRight;
    doc.Footer().AddText("Drive\\_report\\_footer");

    TPLFlowBox& body = doc.Body();
    body.fontIndex = 1;
    body.alignment = alLeft;
    body.AddText("Commissioning report\\n");
    body.fontIndex = 0;
    body.TabList().AddStop(3000, 0);
    body.TabList().AddStop(7000, 0);
    body.TabList().AddStop(10000, 0);
    body.AddText("Drive:\tQuarvo\tAxis\t1\\nFirmware:\t4.12\tBaud\t57600\\n\\n");
    body.AddText("The table lists the tuned parameters of the axis. Each row holds a name, the value "
                  "and its unit, and the chart below shows the measured position and speed.\\n");

    auto table = TPLTable::Create(body, 5000, 3);
    table->Border().SetAll(20, 1);
    table->minRowHeight = 600;
    const char* rows[][3] = {{"Parameter", "Value", "Unit"}, {"KpPosition", "120.5", "1/s"},
                             {"KvSpeed", "0.85", "As/m"}, {"CurrentLimit", "4.2", "A"}};
    for (auto& row : rows)
      for (const char* text : row) table->NewCell().AddText(text);
    body.AddLineBreak();

    auto plot = MakePL<TPLPlotBox>();
    plot->width = 17000;
    plot->height = 9000;
    plot->XAxis().span = 2;
    plot->XAxis().tickStep = 0.25;
    plot->XAxis().caption = "Time";
    plot->YAxis().origin = -1.2;
    plot->YAxis().span = 2.4;
    plot->YAxis().tickReference = 0;
    plot->YAxis().tickStep = 0.5;
    plot->YAxis().labelDigits = 5;
    plot->YAxis().caption = "Position";
    auto& first = plot->AddGraph();
    first.color = 0xC00000;
    first.lineWidth = 30;
    first.OnFirstPoint = [this](double& x, double& y, bool& end) { sine.First(x, y, end); };
    first.OnNextPoint = [this](double& x, double& y, bool& end) { sine.Next(x, y, end); };
    auto& second = plot->AddGraph();
    second.color = 0x0000C0;
    second.lineWidth = 30;
    second.OnFirstPoint = [this](double& x, double& y, bool& end) { cosine.First(x, y, end); };
    second.OnNextPoint = [this](double& x, double& y, bool& end) { cosine.Next(x, y, end); };
    body.AddBox(plot);
    body.AddLineBreak();

    // The second page: a box as tall as the body, so the pages do not depend on the fonts.
    context.SetDocument(&doc);
    context.Render();
    auto full = MakePL<TPLTextBox>();
    full->width = body.width;
    full->height = body.height;
    full->AddText("Second\\_page\\_contents\\n");
    for (int i = 0; i < 12; ++i) full->AddText("line " + std::to_string(i) + " of the log\\n");
    body.AddBox(full);
    body.AddLineBreak();
    body.AddText("Closing\\_remarks end the report.");
  }
};

class PrintPdf : public ::testing::Test {
protected:
  void SetUp() override { test::PlotApplication(); }
};

TEST_F(PrintPdf, ThreePagesWithTheirWords) {
  fs::path dir = fs::temp_directory_path() / ("tolvek_plot_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path pdf = dir / "sample.pdf";
  auto printer = TQtPrinter::ToPdf(pdf.string());
  TPLPrintContext context(*printer);
  context.SetupPrinter(100);
  EXPECT_NEAR(context.PageSize().cx, 21000, 10);
  EXPECT_NEAR(context.PageSize().cy, 29700, 10);
  TSampleDocument sample(context);
  sample.document->pageWidth = context.PageSize().cx;
  sample.document->pageHeight = context.PageSize().cy;
  context.BeginPrint();
  context.FinishPrint();
  EXPECT_EQ(sample.document->PageCount(), 3);
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_GT(fs::file_size(pdf), 1000u);

  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
  std::string info = RunCommand("pdfinfo '" + pdf.string() + "'");
  size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
  std::string text = RunCommand("pdftotext -layout '" + pdf.string() + "' -");
  for (const char* word : {"Commissioning", "Quarvo", "57600", "KpPosition", "CurrentLimit", "As/m", "Position",
                           "Time", "Second page contents", "Closing remarks", "Tolvek print sample",
                           "Drive report footer"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
  // Header and footer on each of the three pages.
  size_t headers = 0;
  for (size_t at = text.find("Tolvek print sample"); at != std::string::npos; at = text.find("Tolvek print sample", at + 1))
    ++headers;
  EXPECT_EQ(headers, 3u);
  // Tabs and the table keep the words of a line on one line.
  EXPECT_NE(text.find("Firmware:"), std::string::npos);
  EXPECT_LT(text.find("Firmware:"), text.find("4.12"));

  if (HaveTool("pdftoppm")) {
    int status = -1;
    RunCommand("pdftoppm -png -r 50 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + (dir / "page1").string() + "'", &status);
    EXPECT_EQ(status, 0);
    QImage page(QString::fromStdString((dir / "page1.png").string()));
    ASSERT_FALSE(page.isNull());
    // A4 at 50 dpi; red and blue graph pixels in the chart.
    EXPECT_NEAR(page.width(), 413, 2);
    int red = 0, blue = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        QColor c = page.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++red;
        if (c.blue() > 150 && c.green() < 100 && c.red() < 100) ++blue;
      }
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);
    if (const char* keep = std::getenv("TOLVEK_PRINT_SAMPLE")) fs::copy_file(dir / "page1.png", keep, fs::copy_options::overwrite_existing);
  }
  fs::remove_all(dir);
}

TEST_F(PrintPdf, AnUnwritableFileFailsToBegin) {
  auto printer = TQtPrinter::ToPdf("/nonexistent-dir/sample.pdf");
  TPLPrintContext context(*printer);
  context.SetupPrinter(100);
  EXPECT_THROW(context.BeginPrint(), EPLError);
  EXPECT_FALSE(context.Printing()) << "a printer that could not begin is not printing";
}

TEST_F(PrintPdf, ViewControlShowsThePageAtItsScale) {
  TPLViewControl view;
  view.resize(400, 600);
  view.SetScale(100, 2);  // a millimetre in two pixels
  auto document = MakePL<TPLDocument>();
  document->AddFont("DejaVu Sans", 400, 0);
  document->Body().AddText("Hello view");
  view.SetDocument(document.Get());
  EXPECT_EQ(view.DocToPixelsX(21000), 420);
  // 2 pixels per 100 units is held as 41/2048, within 0.1 %.
  EXPECT_EQ(view.PixelsToDocY(100), 4995);
  view.ScrollTo(1000, 0);
  QImage image = view.grab().toImage();
  // The page's left edge scrolled away: white from column 0 down to 29700 / 50 = 594, then
  // the workspace.
  EXPECT_EQ(image.pixelColor(5, 300), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(100, 5), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(100, 598), QColor(Qt::white));
  // Some dark text pixels where the body starts (20 mm margins, 10 mm scrolled).
  int dark = 0;
  for (int y = 55; y < 75; ++y)
    for (int x = 15; x < 80; ++x) dark += image.pixelColor(x, y).lightness() < 128;
  EXPECT_GT(dark, 10);
}

}  // namespace
}  // namespace tolvek
