// Times the curve windows on the offscreen platform: one paint of a curve graph with the most
// samples a curve of 1 s holds (18,751; goal below 16 ms a paint, one frame at 60 Hz) and one
// fill of a manual curve's data window with 4,096 rows (goal below 100 ms). Prints the median
// of its runs for each.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "curves/curve.h"
#include "curves/curve_wizards.h"
#include "ui/curves/curve_data_view.h"
#include "ui/curves/curve_graph_view.h"

using namespace tolvek;

namespace {

template <class F>
double MedianMs(int runs, F&& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

  TCurve graphCurve;
  std::vector<double> samples(static_cast<size_t>(graphCurve.MaxPoints()));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.05 * std::sin(static_cast<double>(i) / 700.0);
  graphCurve.SetSamples(samples);
  TCurveViewForm graph;
  graph.Panel().resize(1200, 700);
  graph.Bind(&graphCurve);
  // Laid out at its size, so the fit and the paint see all the diagram's divisions.
  graph.Panel().show();
  QApplication::processEvents();
  graph.FitView();
  QImage target(graph.Panel().size(), QImage::Format_ARGB32_Premultiplied);
  const double paint = MedianMs(50, [&] {
    QPainter painter(&target);
    graph.Plot().render(&painter);
  });
  std::printf("curve graph repaint, %zu samples across %d x %d divisions: %.3f ms per paint (goal < 16 ms)\n",
              samples.size(), graph.Plot().DivCountX(), graph.Plot().DivCountY(), paint);

  TCurve manual;
  TManualWizard().InitWizardInfo(manual.WizardInfo());
  manual.SetSamples(std::vector<double>(4096, 0.0125));
  TCurveDataViewForm& data = TCurveDataViewForm::For(manual);
  const double fill = MedianMs(11, [&] {
    data.Grid().setRowCount(0);
    data.Refill();
  });
  std::printf("curve data window fill, %d rows: %.3f ms (goal < 100 ms)\n", data.Grid().rowCount(), fill);
  delete &data;
  return 0;
}
