// The oscilloscope graph view on Qt's offscreen platform, against the simulated drive at
// 115200 baud.
//
// StartToDrawn100: from "Start" in the graph view to the recording of 100 samples (one channel,
// the counter, 1 ms apart) drawn in the plot. "overhead_ms" is that time less the recording time
// (99 ms): what the PC side and the line add; "ratio" is it over the goal of 150 ms.
// Repaint4x100k: one paint of the plot (1000 x 600 pixels) with 4 channels of 100,000 samples
// each. "ratio_frame" sets it against one display frame at 60 Hz (16.7 ms); "ratio_polyline"
// against QPainter::drawPolyline of the same 400,000 points on the same image, measured in the
// same run, the cost of drawing every sample.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <chrono>
#include <cmath>

#include "oscilloscope_bench_stack.h"
#include "ui/oscilloscope/osci_graph_form.h"
#include "ui/oscilloscope/osci_plot_widget.h"

namespace tolvek::bench {
namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

void StartToDrawn100(benchmark::State& state) {
  TOsciStack stack(115200, {});
  TOsciClient& scope = stack.CounterScope(1, 100, 4);
  TOsciGraphForm form;
  form.Bind(&scope);
  form.Panel().resize(900, 520);
  bool done = false;
  auto viewEvent = scope.OnRunEvent;
  scope.OnRunEvent = [&](int code) {
    viewEvent(code);
    if (code != 0) done = true;
  };
  double measured = 0;
  for (auto _ : state) {
    done = false;
    const auto start = TClock::now();
    form.StartStop();
    if (!stack.Loop().RunUntil([&] { return done; }, 30000) || !scope.HasData) {
      state.SkipWithError("the recording ended without data");
      break;
    }
    // Drawn: the plot rendered with the new data.
    const QPixmap picture = form.Plot().grab();
    benchmark::DoNotOptimize(picture.width());
    measured += Seconds(TClock::now() - start);
  }
  const double perRun = measured / static_cast<double>(state.iterations());
  const double recording = scope.ActiveSettings.RecTime;
  state.counters["total_ms"] = perRun * 1000;
  state.counters["recording_ms"] = recording * 1000;
  state.counters["overhead_ms"] = (perRun - recording) * 1000;
  state.counters["ratio"] = (perRun - recording) / 0.150;
}
BENCHMARK(StartToDrawn100)->Unit(benchmark::kMillisecond)->Iterations(10);

void Repaint4x100k(benchmark::State& state) {
  constexpr int kSamples = 100000;
  TOsciStack stack(115200, {});
  TOsciClient& scope = stack.CounterScope(4, 100, 4);
  for (int c = 0; c < 4; ++c) {
    TChanData& ch = scope.Channels[static_cast<size_t>(c)];
    ch.ChanOn = true;
    ch.VarType = 3;
    ch.SamplePeriod = 0.0001;
    ch.XStart = 0;
    ch.SetNumberOfValues(kSamples);
    for (int i = 0; i < kSamples; ++i) ch.SetData(i, static_cast<int32_t>(10000 * std::sin(i * 0.001 * (c + 1))));
    scope.DisplaySettings.Axis(c).Visible = true;
    scope.DisplaySettings.Axis(c).DivWidth = 2500;
    scope.DisplaySettings.Axis(c).Offset = 0;
  }
  scope.DisplaySettings.AxisX.DivWidth = kSamples * 0.0001 / 10;
  scope.DisplaySettings.AxisX.Offset = 0;
  scope.HasData = true;
  TOsciPlotWidget plot;
  plot.SetScope(&scope);
  QImage image(1000, 600, QImage::Format_RGB32);

  // The same points drawn one by one, timed first in the same run.
  std::vector<QPolygonF> lines(4);
  for (int c = 0; c < 4; ++c) {
    const TChanData& ch = scope.Channels[static_cast<size_t>(c)];
    for (int i = 0; i < kSamples; ++i) lines[static_cast<size_t>(c)].append(QPointF(70 + i * 910.0 / kSamples, 300 - ch.Value(i) / 40));
  }
  double polyline = 0;
  constexpr int kPolylineRounds = 5;
  for (int round = 0; round < kPolylineRounds; ++round) {
    const auto start = TClock::now();
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const QPolygonF& line : lines) painter.drawPolyline(line);
    painter.end();
    polyline += Seconds(TClock::now() - start);
  }
  polyline /= kPolylineRounds;

  double measured = 0;
  for (auto _ : state) {
    const auto start = TClock::now();
    QPainter painter(&image);
    plot.PaintTo(painter, image.rect());
    painter.end();
    measured += Seconds(TClock::now() - start);
  }
  const double perPaint = measured / static_cast<double>(state.iterations());
  state.counters["paint_ms"] = perPaint * 1000;
  state.counters["frame_ms"] = 1000.0 / 60;
  state.counters["ratio_frame"] = perPaint / (1.0 / 60);
  state.counters["polyline_ms"] = polyline * 1000;
  state.counters["ratio_polyline"] = perPaint / polyline;
}
BENCHMARK(Repaint4x100k)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tolvek::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
