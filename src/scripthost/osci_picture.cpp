// The installed painter of oscilloscope pictures.
#include "scripthost/osci_picture.h"

#include <utility>

namespace tolvek {

namespace {

// Starts empty, so HasOsciPicturePainter answers false until a painter is installed.
TOsciPicturePainter& Painter() {
  static TOsciPicturePainter painter;
  return painter;
}

}  // namespace

void SetOsciPicturePainter(TOsciPicturePainter painter) { Painter() = std::move(painter); }

bool HasOsciPicturePainter() { return static_cast<bool>(Painter()); }

bool PaintOsciPicture(TOsciClient& scope, const std::string& fileName, int width, int height) {
  // The && keeps an empty painter from ever being called.
  return Painter() && Painter()(scope, fileName, width, height);
}

}  // namespace tolvek
