// A printer that writes a PDF file without any window system, so that a program without
// windows (tolvek -NoForm, tolvek-sl, a script on a workshop PC over ssh) still prints reports.
//
// The page is A4 at 720 pixels per inch (a pixel is a tenth of a point). Text uses the PDF
// standard fonts Helvetica, Helvetica-Bold, -Oblique and -BoldOblique, whatever family the
// document names, measured with their published glyph widths, so a document measures the same
// on every machine. Texts are written in WinAnsi (Latin-1) encoding: UTF-8 input is converted,
// characters outside Latin-1 print as "?".
//
// The pages are kept in memory and the file is written at EndDoc beside its target and renamed
// over it, so a failed or interrupted print never leaves half a file and never harms an earlier
// report of the same name. Failures raise EPLError: "cannot write PDF file '<name>': <reason>".
// One thread, the one that prints.
#pragma once

#include <memory>
#include <string>

#include "plot/pl_printer.h"

namespace tolvek {

class TPdfFileCanvas;

class TPdfFilePrinter : public TPLPrinter {
public:
  explicit TPdfFilePrinter(std::string fileName);
  ~TPdfFilePrinter() override;

  TPLPrinterGeometry Geometry() const override;
  TPLCanvas& Canvas() override;
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;

  const std::string& FileName() const { return fileName_; }
  int PageCount() const;

private:
  std::string fileName_;
  std::unique_ptr<TPdfFileCanvas> canvas_;
};

// The width of `text` (WinAnsi bytes) in thousandths of the font size.
int PdfTextWidth(std::string_view text, bool bold);
// `text` (UTF-8, or Latin-1 bytes that are not UTF-8) as WinAnsi bytes.
std::string PdfWinAnsi(std::string_view text);

}  // namespace tolvek
