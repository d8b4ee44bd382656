// The images of the curve windows: the tree images of curve services (17), curves (18, and 27
// while modified) and profile services (73), and the upload and download images of the curve
// list's object sector actions. Painted in code on the program's icon grid. GUI thread only.
#pragma once

#include <QIcon>

namespace tolvek {

// Registers the tree images with the program's icons (once is enough; again does no harm).
void RegisterCurveIcons();
QIcon UploadIcon();
QIcon DownloadIcon();

}  // namespace tolvek
