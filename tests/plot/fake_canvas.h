// A canvas with fixed metrics that writes down what is painted on it. A font of point size s
// has characters s/2 wide, height s, ascent 3s/4 and internal leading s/10; at 72 pixels per
// inch and a context of scale 1 a font of size s document units has point size s, so layout
// results are plain multiples of the font size.
#pragma once

#include <string>
#include <vector>

#include "plot/pl_canvas.h"
#include "plot/pl_context.h"

namespace tolvek::test {

class TFakeCanvas : public TPLCanvas {
public:
  std::vector<std::string> calls;
  std::vector<TPLPoint> polyline;
  int clipDepth = 0;

  int PixelsPerInchX() const override { return 72; }
  int PixelsPerInchY() const override { return 72; }
  void SelectFont(const std::string&, int pointSize, unsigned) override { points_ = pointSize; }
  TPLFontMetrics FontMetrics() override {
    return {points_, points_ * 3 / 4, points_ - points_ * 3 / 4, points_ / 10};
  }
  TPLSize TextExtent(std::string_view text) override {
    return {static_cast<int>(text.size()) * points_ / 2, points_};
  }
  void SetTextColor(TPLColor) override {}
  void TextOut(int x, int y, std::string_view text) override {
    calls.push_back("text " + std::string(text) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void SelectPen(int width, TPLColor, TPLPenStyle style) override {
    calls.push_back("pen " + std::to_string(width) + (style == TPLPenStyle::psDot ? " dot" : " solid"));
  }
  void MoveTo(int x, int y) override { calls.push_back("move " + std::to_string(x) + " " + std::to_string(y)); }
  void LineTo(int x, int y) override { calls.push_back("line " + std::to_string(x) + " " + std::to_string(y)); }
  void Polyline(const TPLPoint* points, size_t count) override {
    polyline.assign(points, points + count);
    calls.push_back("polyline " + std::to_string(count));
  }
  void FillRect(const TPLRect&, TPLColor) override { calls.push_back("fill"); }
  void PushClip(const TPLRect& r) override {
    ++clipDepth;
    calls.push_back("clip " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
                    " " + std::to_string(r.bottom));
  }
  void PopClip() override {
    --clipDepth;
    calls.push_back("unclip");
  }

  // The texts painted, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.rfind("text ", 0) == 0) out.push_back(c.substr(5));
    return out;
  }

private:
  int points_ = 1;
};

// A context of scale 1 (one document unit per pixel) on a fake canvas.
struct TUnitContext {
  TFakeCanvas canvas;
  TPLContext context{&canvas};
  TUnitContext() {
    context.SetWindow({0, 0, 1000, 1000});
    context.SetViewport({0, 0, 1000, 1000});
  }
};

}  // namespace tolvek::test
