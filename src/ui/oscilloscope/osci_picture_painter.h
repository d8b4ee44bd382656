// The desktop build's painter of oscilloscope pictures for scripts: the graph drawn as the
// oscilloscope's graph view draws it, into a PNG file. GUI thread only.
#pragma once

#include <string>

namespace tolvek {

class TOsciClient;

// Writes a PNG of `scope`'s graph of `width` x `height` pixels; false when the file cannot be
// written.
bool PaintOsciPng(TOsciClient& scope, const std::string& fileName, int width, int height);

}  // namespace tolvek
