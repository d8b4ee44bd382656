// Fonts and pens of a document, each known by its index in the document's list. Their device
// sizes are taken in the measure pass of the context they are painted in.
#pragma once

#include <string>

#include "plot/pl_canvas.h"
#include "plot/pl_object.h"

namespace tolvek {

class TPLFont : public TPLObject {
public:
  TPLFont(int index, std::string name, int size, unsigned style)
      : index(index), name(std::move(name)), size(size), style(style) {}

  int index;
  std::string name;
  int size;  // document units
  unsigned style;

  // Taken when measured, in document units (the point size in points).
  int pointSize = 0;
  TPLFontMetrics metrics;
  int blankWidth = 0;

  // Selects the font on the context's canvas (measuring it first when it never was).
  void Select(TPLContext& context);
  void Process(TPLPass pass, TPLContext& context) override;
  const char* ClassName() const override { return "TPLFont"; }

private:
  int PointSizeFor(TPLContext& context) const;
};

class TPLPen : public TPLObject {
public:
  TPLPen(int index, int width) : index(index), width(width) {}

  int index;
  int width;  // document units
  int deviceWidth = 0;

  void Process(TPLPass pass, TPLContext& context) override;
  const char* ClassName() const override { return "TPLPen"; }
};

}  // namespace tolvek
