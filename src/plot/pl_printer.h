// The printer as the page-layout engine sees it: its page geometry, its canvas and its
// document and pages. The Qt side implements it on QPrinter (a printer chosen in the print
// dialog, or a PDF file); TPLPrinterFactory is how the core asks for one without knowing
// about windows. Headless there is no factory, and nothing can be printed.
#pragma once

#include <functional>
#include <memory>

#include "plot/pl_canvas.h"

namespace tolvek {

// Page geometry in device pixels and millimetres. The printable size in pixels over its
// size in millimetres gives the pixels per millimetre; the paper size and the offset of the
// printable area on it place document coordinates on the paper's corner.
struct TPLPrinterGeometry {
  int horzRes = 0;     // printable width, pixels
  int vertRes = 0;     // printable height, pixels
  double horzSizeMM = 0;
  double vertSizeMM = 0;
  int paperWidth = 0;  // physical paper, pixels
  int paperHeight = 0;
  int offsetX = 0;     // printable area's corner on the paper, pixels
  int offsetY = 0;
};

class TPLPrinter {
public:
  virtual ~TPLPrinter() = default;
  virtual TPLPrinterGeometry Geometry() const = 0;
  // Measures always; paints between BeginDoc and EndDoc.
  virtual TPLCanvas& Canvas() = 0;
  // Each fails with EPLError carrying the printer's own reason.
  virtual void BeginDoc() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  virtual void Abort() = 0;
};

// Chooses a printer (the print dialog in the desktop program) and hands it to `done`, or
// nullptr when the user cancels. `done` may run later, from the event loop; it is never run
// twice.
class TPLPrinterFactory {
public:
  virtual ~TPLPrinterFactory() = default;
  virtual void ChoosePrinter(std::function<void(std::unique_ptr<TPLPrinter>)> done) = 0;
};

// The factory the user interface installed, or nullptr (headless). Installed and read on the
// GUI thread.
TPLPrinterFactory* PrinterFactory();
void SetPrinterFactory(TPLPrinterFactory* factory);

}  // namespace tolvek
