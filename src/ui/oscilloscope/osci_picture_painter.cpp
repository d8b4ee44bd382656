// Oscilloscope pictures for scripts.
#include "ui/oscilloscope/osci_picture_painter.h"

#include <QSize>

#include "ui/oscilloscope/osci_plot_widget.h"

namespace tolvek {

bool PaintOsciPng(TOsciClient& scope, const std::string& fileName, int width, int height) {
  // A plot of its own, never shown: the picture does not depend on whether (or how large) the
  // oscilloscope's view is open.
  TOsciPlotWidget plot;
  plot.SetScope(&scope);
  return plot.ExportPng(fileName, QSize(width, height));
}

}  // namespace tolvek
