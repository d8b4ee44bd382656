// Layout of a long document: 2,000 lines of words, tabs and a table row every fiftieth line,
// measured and laid out over pages on a canvas of fixed metrics (what the engine itself costs,
// without a font library).
#include <benchmark/benchmark.h>

#include <string>

#include "plot/pl_context.h"
#include "plot/pl_document.h"
#include "plot/pl_table.h"

namespace tolvek {
namespace {

class TFixedCanvas : public TPLCanvas {
public:
  int PixelsPerInchX() const override { return 600; }
  int PixelsPerInchY() const override { return 600; }
  void SelectFont(const std::string&, int pointSize, unsigned) override { points_ = pointSize; }
  TPLFontMetrics FontMetrics() override { return {points_ * 600 / 72, points_ * 450 / 72, points_ * 150 / 72, 0}; }
  TPLSize TextExtent(std::string_view text) override {
    return {static_cast<int>(text.size()) * points_ * 300 / 72, points_ * 600 / 72};
  }
  void SetTextColor(TPLColor) override {}
  void TextOut(int, int, std::string_view) override {}
  void SelectPen(int, TPLColor, TPLPenStyle) override {}
  void MoveTo(int, int) override {}
  void LineTo(int, int) override {}
  void FillRect(const TPLRect&, TPLColor) override {}
  void PushClip(const TPLRect&) override {}
  void PopClip() override {}

private:
  int points_ = 1;
};

void BM_LayoutDocument2000Lines(benchmark::State& state) {
  TFixedCanvas canvas;
  TPLContext context(&canvas);
  context.SetWindow({0, 0, 21000, 29700});
  context.SetViewport({0, 0, 4961, 7016});  // A4 at 600 dpi
  auto document = MakePL<TPLDocument>();
  document->AddFont("Sans", 350, 0);
  document->Header().AddText("Parameter report");
  document->Footer().AddText("Page footer");
  TPLFlowBox& body = document->Body();
  for (int line = 0; line < 2000; ++line) {
    if (line % 50 == 49) {
      auto table = TPLTable::Create(body, 5000, 3);
      for (int c = 0; c < 3; ++c) table->NewCell().AddText("cell " + std::to_string(c));
      continue;
    }
    body.AddText("Parameter\t" + std::to_string(line) + "\tvalue 12.5 mm/s of the axis in its unit\\n");
  }
  context.SetDocument(document.Get());
  for (auto _ : state) {
    context.Render();
    benchmark::DoNotOptimize(document->PageCount());
  }
  state.counters["pages"] = document->PageCount();
}
BENCHMARK(BM_LayoutDocument2000Lines)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvek

BENCHMARK_MAIN();
