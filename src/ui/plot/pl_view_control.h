// A window control that shows one page of a document: the page as a white sheet on the
// workspace colour, at a chosen number of document units per pixels, scrolled to a start
// offset. The document is borrowed and must outlive its use here. GUI thread only.
#pragma once

#include <QWidget>

#include "plot/pl_context.h"
#include "ui/plot/qt_pl_canvas.h"

namespace tolvek {

class TPLViewControl : public QWidget {
  Q_OBJECT
public:
  explicit TPLViewControl(QWidget* parent = nullptr);

  // `docUnits` document units shown on `pixels` pixels.
  void SetScale(int docUnits, int pixels);
  // The document point shown at the control's corner; lays the document out again.
  void ScrollTo(int x, int y);
  void SetDocument(TPLDocument* document);
  void SetPage(int page);
  TPLViewContext& Context() { return context_; }

  int PixelsToDocX(int pixels);
  int PixelsToDocY(int pixels);
  int DocToPixelsX(int units);
  int DocToPixelsY(int units);

  // Lays the document out again (after it changed).
  void Render();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  TQtPLCanvas canvas_;
  TPLViewContext context_;
};

}  // namespace tolvek
