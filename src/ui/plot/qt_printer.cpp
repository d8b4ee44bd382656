/*
 * TQtPrinter adapts a QPrinter to TPLPrinter. BeginDoc opens the painter and lends it to the
 * canvas, NewPage and EndDoc follow, and Abort or destruction abandon a document that is still
 * open. TQtPrinterFactory shows a print dialog that does not block, then hands the completion a
 * printer, or null when the user cancels.
 */
#include "ui/plot/qt_printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>

#include "plot/pl_error.h"
#include "ui/qt_text.h"

namespace tolvek {

TQtPrinter::TQtPrinter(std::unique_ptr<QPrinter> printer)
    : printer_(std::move(printer)), canvas_(printer_.get()) {
  // The painter's origin is the paper's corner; the geometry then has no offset.
  printer_->setFullPage(true);
}

std::unique_ptr<TQtPrinter> TQtPrinter::ToPdf(const std::string& fileName) {
  // PDF output is high-resolution A4 in portrait.
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(ToQt(fileName));
  printer->setPageSize(QPageSize(QPageSize::A4));
  printer->setPageOrientation(QPageLayout::Portrait);
  return std::make_unique<TQtPrinter>(std::move(printer));
}

TQtPrinter::~TQtPrinter() {
  // A document still open when the printer is destroyed is abandoned, not finished.
  if (painter_.isActive()) {
    printer_->abort();
    painter_.end();
  }
}

TPLPrinterGeometry TQtPrinter::Geometry() const {
  const int resolution = printer_->resolution();
  QPageLayout layout = printer_->pageLayout();
  // With full-page printing, every size comes from the whole paper. At 1200 dpi, A4 would give
  // about 9921 by 14031 pixels.
  QRect paper = layout.fullRectPixels(resolution);
  QRectF paperMM = layout.fullRect(QPageLayout::Millimeter);
  TPLPrinterGeometry g;
  g.horzRes = paper.width();
  g.vertRes = paper.height();
  g.horzSizeMM = paperMM.width();
  g.vertSizeMM = paperMM.height();
  g.paperWidth = paper.width();
  g.paperHeight = paper.height();
  return g;
}

void TQtPrinter::BeginDoc() {
  if (!painter_.begin(printer_.get())) {
    // The message names the output file when there is one, otherwise the printer.
    std::string target = printer_->outputFileName().isEmpty() ? FromQt(printer_->printerName())
                                                              : FromQt(printer_->outputFileName());
    throw EPLError("The printer could not start the document: " + target);
  }
  canvas_.SetPainter(&painter_);
}

void TQtPrinter::NewPage() {
  if (!printer_->newPage()) throw EPLError("The printer could not start a new page");
}

void TQtPrinter::EndDoc() {
  canvas_.SetPainter(nullptr);
  // Ending only an active painter means a second EndDoc, or one without BeginDoc, throws nothing.
  if (painter_.isActive() && !painter_.end()) throw EPLError("The printer could not finish the document");
}

void TQtPrinter::Abort() {
  canvas_.SetPainter(nullptr);
  if (!painter_.isActive()) return;
  printer_->abort();
  painter_.end();
}

void TQtPrinterFactory::ChoosePrinter(std::function<void(std::unique_ptr<TPLPrinter>)> done) {
  // The printer is held by a raw pointer until the dialog finishes. The unique_ptr then owns it
  // either way, so a cancelled printer is deleted when the lambda returns.
  auto* printer = new QPrinter(QPrinter::HighResolution);
  auto* dialog = new QPrintDialog(printer, parent_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [printer, done = std::move(done)](int result) {
    std::unique_ptr<QPrinter> owned(printer);
    if (result == QDialog::Accepted) done(std::make_unique<TQtPrinter>(std::move(owned)));
    else done(nullptr);
  });
  // open() returns at once; the dialog deletes itself when it closes.
  dialog->open();
}

}  // namespace tolvek
