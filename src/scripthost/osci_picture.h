// Pictures of an oscilloscope's graph for scripts: the desktop build installs a painter that
// draws the graph as its view does; a program without windows has none, and a script then
// learns that no picture was made.
#pragma once

#include <functional>
#include <string>

namespace tolvek {

class TOsciClient;

// Writes a PNG of `scope`'s graph of `width` x `height` pixels; false when the file cannot be
// written.
using TOsciPicturePainter =
    std::function<bool(TOsciClient& scope, const std::string& fileName, int width, int height)>;

// Installs the desktop build's painter (nullptr: none).
void SetOsciPicturePainter(TOsciPicturePainter painter);
bool HasOsciPicturePainter();
// The installed painter's answer; false without one.
bool PaintOsciPicture(TOsciClient& scope, const std::string& fileName, int width, int height);

}  // namespace tolvek
