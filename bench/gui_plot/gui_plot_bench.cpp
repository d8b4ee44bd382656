// Painting a chart of 4 x 250,000 points into a 1000 x 600 image through the layout engine's
// Qt canvas (points thinned per pixel column on the way), against QPainter::drawPolyline of the
// same mapped points; the ratio of the two is reported by the last benchmark. Also the layout
// of a 2,000-line document measured with real fonts. Runs on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <vector>

#include "plot/pl_chart.h"
#include "plot/pl_context.h"
#include "plot/pl_document.h"
#include "ui/plot/qt_pl_canvas.h"

namespace tolvek {
namespace {

// Each graph has 250,000 points spaced 1e-4 apart in x, so x runs from 0 to 25, which is the X
// axis span set in the constructor.
constexpr int kPoints = 250000;
constexpr int kGraphs = 4;

// Two sines plus a small fixed jitter: ((i*7919 + graph*104729) % 101) / 101 lies in [0, 1). The
// largest product, 249999*7919 + 3*104729 = 1,980,056,268, still fits in an int. The magnitude
// stays at most 1 + 0.3 + 0.05 = 1.35, inside the Y range of -1.5 to 1.5; for example, graph 0 at
// i = 0 gives 0.
double Value(int graph, int i) {
  double x = i * 1e-4;
  return std::sin(x * (graph + 1)) + 0.3 * std::sin(37.0 * x + graph) + 0.05 * ((i * 7919 + graph * 104729) % 101) / 101.0;
}

// Members are built in declaration order, so the image must come before the canvas that draws on
// it, and the canvas before the context that uses it.
struct TChartScene {
  QImage image{1000, 600, QImage::Format_RGB32};
  TQtPLCanvas canvas{&image};
  TPLContext context{&canvas};
  TPLRef<TPLDocument> document = MakePL<TPLDocument>();
  TPLRef<TPLPlotBox> plot = MakePL<TPLPlotBox>();
  std::vector<double> values[kGraphs];
  // next[g] is graph g's read cursor into values[g], advanced by Point.
  int next[kGraphs] = {};

  TChartScene() {
    for (int g = 0; g < kGraphs; ++g) {
      values[g].resize(kPoints);
      for (int i = 0; i < kPoints; ++i) values[g][i] = Value(g, i);
    }
    // One document unit per pixel: a page the size of the image, no margins.
    context.SetWindow({0, 0, 1000, 600});
    context.SetViewport({0, 0, 1000, 600});
    document->AddFont("DejaVu Sans", 12, 0);
    document->AddPen(0);
    document->AddPen(1);
    document->pageWidth = 1000;
    document->pageHeight = 600;
    document->topMargin = document->bottomMargin = document->leftMargin = document->rightMargin = 0;
    document->headerGap = document->footerGap = 0;
    plot->width = 1000;
    plot->height = 600;
    // X spans 25 with a tick every 2.5, giving 10 divisions; Y starts at -1.5 and spans 3, so it
    // covers -1.5 to 1.5 with a tick every 0.5.
    plot->XAxis().span = kPoints * 1e-4;
    plot->XAxis().tickStep = 2.5;
    plot->YAxis().origin = -1.5;
    plot->YAxis().span = 3;
    plot->YAxis().tickStep = 0.5;
    const TPLColor colors[kGraphs] = {0xC00000, 0x00A000, 0x0000C0, 0x808000};
    for (int g = 0; g < kGraphs; ++g) {
      auto& graph = plot->AddGraph();
      graph.color = colors[g];
      // Resetting the cursor lets every pass that starts with OnFirstPoint replay all the points;
      // otherwise next[g] would stay past kPoints and Point would report end at once.
      graph.OnFirstPoint = [this, g](double& x, double& y, bool& end) {
        next[g] = 0;
        Point(g, x, y, end);
      };
      graph.OnNextPoint = [this, g](double& x, double& y, bool& end) { Point(g, x, y, end); };
    }
    document->Body().AddBox(plot);
    context.SetDocument(document.Get());
    // Layout is done once here, so the benchmark loops only paint, and GridRect is valid when read
    // later.
    context.Render();
  }
  // Takes index i and then advances the cursor; once i reaches kPoints it sets end and leaves x
  // and y untouched. For example, i = 1000 gives x = 0.1 and y = values[g][1000].
  void Point(int g, double& x, double& y, bool& end) {
    int i = next[g]++;
    end = i >= kPoints;
    if (end) return;
    x = i * 1e-4;
    y = values[g][i];
  }
};

// These carry the first two benchmarks' results to the ratio benchmark; they stay 0 for any
// benchmark that has not run.
double chartSeconds = 0, polylineSeconds = 0;

void BM_ChartThroughCanvas(benchmark::State& state) {
  TChartScene scene;
  // The painter stays open on the image for the whole loop; the canvas is detached again before
  // the painter is destroyed.
  QPainter painter(&scene.image);
  scene.canvas.SetPainter(&painter);
  int64_t runs = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scene.image.fill(Qt::white);
    scene.context.Paint();
    ++runs;
  }
  // Wall time of the whole loop divided by the pass count; the max with 1 avoids a division by
  // zero.
  chartSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / std::max<int64_t>(runs, 1);
  scene.canvas.SetPainter(nullptr);
  state.counters["points"] = kPoints * kGraphs;
}
BENCHMARK(BM_ChartThroughCanvas)->Unit(benchmark::kMillisecond);

void BM_PlainDrawPolyline(benchmark::State& state) {
  TChartScene scene;
  // The same points, mapped once outside the loop: only the drawing is timed.
  TPLRect grid = scene.plot->GridRect();
  std::vector<QPointF> lines[kGraphs];
  for (int g = 0; g < kGraphs; ++g) {
    lines[g].resize(kPoints);
    // The 1e-4 factors cancel, so x = left + i/kPoints * width and y = bottom - (v+1.5)/3 *
    // height. For example, i = 125000 with v = 0 lands at the grid's centre.
    for (int i = 0; i < kPoints; ++i)
      lines[g][i] = QPointF(grid.left + i * 1e-4 / (kPoints * 1e-4) * grid.Width(),
                            grid.bottom - (scene.values[g][i] + 1.5) / 3 * grid.Height());
  }
  QPainter painter(&scene.image);
  const QColor colors[kGraphs] = {QColor(0xC0, 0, 0), QColor(0, 0xA0, 0), QColor(0, 0, 0xC0), QColor(0x80, 0x80, 0)};
  int64_t runs = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scene.image.fill(Qt::white);
    // One pixel is added to each size so the grid's right and bottom edges are not clipped.
    painter.setClipRect(grid.left, grid.top, grid.Width() + 1, grid.Height() + 1);
    for (int g = 0; g < kGraphs; ++g) {
      // A pen width of 0 is Qt's cosmetic one-pixel pen.
      painter.setPen(QPen(colors[g], 0));
      painter.drawPolyline(lines[g].data(), kPoints);
    }
    ++runs;
  }
  polylineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / std::max<int64_t>(runs, 1);
}
BENCHMARK(BM_PlainDrawPolyline)->Unit(benchmark::kMillisecond);

// Reports plain drawPolyline time over the chart's time, as measured above in this run.
void BM_ChartSpeedupOverPolyline(benchmark::State& state) {
  // The loop only satisfies the library; the counters carry the result. A ratio above 1 means the
  // chart is faster, and it is 0 if the chart benchmark did not run.
  for (auto _ : state) benchmark::DoNotOptimize(chartSeconds);
  state.counters["chart_ms"] = chartSeconds * 1e3;
  state.counters["polyline_ms"] = polylineSeconds * 1e3;
  state.counters["ratio"] = chartSeconds > 0 ? polylineSeconds / chartSeconds : 0;
}
BENCHMARK(BM_ChartSpeedupOverPolyline)->Iterations(1);

void BM_LayoutDocument2000LinesQtFonts(benchmark::State& state) {
  QImage image(10, 10, QImage::Format_RGB32);
  image.setDotsPerMeterX(23622);  // 600 dpi
  image.setDotsPerMeterY(23622);
  TQtPLCanvas canvas(&image);
  TPLContext context(&canvas);
  context.SetWindow({0, 0, 21000, 29700});
  // At 23622 dots per metre, 4961 pixels over 21000 units makes one unit 0.01 mm, so the page is
  // 210 x 297 mm.
  context.SetViewport({0, 0, 4961, 7016});
  auto document = MakePL<TPLDocument>();
  document->AddFont("DejaVu Sans", 350, 0);
  document->AddFont("DejaVu Sans", 350, fsBold);
  TPLFlowBox& body = document->Body();
  for (int line = 0; line < 2000; ++line) {
    // Every tenth line (0, 10, 20 and so on) uses font 1, the bold one.
    body.fontIndex = line % 10 == 0 ? 1 : 0;
    body.AddText("Parameter\t" + std::to_string(line) + "\tvalue 12.5 mm/s of the axis in its unit\\n");
  }
  context.SetDocument(document.Get());
  for (auto _ : state) {
    // Each pass repeats the full layout of all 2,000 lines.
    context.Render();
    benchmark::DoNotOptimize(document->PageCount());
  }
  state.counters["pages"] = document->PageCount();
}
BENCHMARK(BM_LayoutDocument2000LinesQtFonts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvek

int main(int argc, char** argv) {
  // An offscreen platform is set only if the caller chose none; QApplication must exist before any
  // benchmark uses painters or fonts.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
