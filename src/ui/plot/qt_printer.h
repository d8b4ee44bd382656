// The page-layout engine's printer on QPrinter: a printer the user chose in the print dialog,
// or a PDF file named by code (no printer needed). Document coordinates count from the
// paper's corner. TQtPrinterFactory is the print dialog behind the core's printer factory
// port; it never blocks: the dialog is opened and answers through the completion.
// GUI thread only.
#pragma once

#include <QPainter>
#include <QPrinter>
#include <QPointer>
#include <memory>
#include <string>

#include "plot/pl_printer.h"
#include "ui/plot/qt_pl_canvas.h"

class QWidget;

namespace tolvek {

class TQtPrinter : public TPLPrinter {
public:
  // Takes the printer as it was set up (the print dialog's choice).
  explicit TQtPrinter(std::unique_ptr<QPrinter> printer);
  // Prints into a PDF file on A4 paper.
  static std::unique_ptr<TQtPrinter> ToPdf(const std::string& fileName);
  ~TQtPrinter() override;

  TPLPrinterGeometry Geometry() const override;
  TPLCanvas& Canvas() override { return canvas_; }
  // Fail with EPLError when the printer or file cannot be opened or takes no new page.
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;

  QPrinter& Printer() { return *printer_; }

private:
  std::unique_ptr<QPrinter> printer_;
  QPainter painter_;
  TQtPLCanvas canvas_;
};

class TQtPrinterFactory : public TPLPrinterFactory {
public:
  // `parent` (borrowed, may be null) owns the dialogs while they are shown.
  explicit TQtPrinterFactory(QWidget* parent = nullptr) : parent_(parent) {}
  void ChoosePrinter(std::function<void(std::unique_ptr<TPLPrinter>)> done) override;

private:
  QPointer<QWidget> parent_;
};

}  // namespace tolvek
