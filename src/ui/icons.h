// The program's icons: the images of the device tree's nodes (by the image index the model
// items carry) and those of the tree window's actions, painted in code on one small grid and
// one palette so the set stays consistent and needs no image plug-in.
#pragma once

#include <QIcon>
#include <functional>

class QPainter;

namespace tolvek {

// Image indexes the model items use.
enum TTreeImage : int {
  tiServiceItem = 0,   // a service or data item of a device
  tiProject = 13,      // the tree's root
  tiDeviceReady = 87,  // a device whose drive answers
  tiDeviceNotReady = 88,
};

// The icon of tree image `index`; an index without an image of its own gets a plain node
// icon, -1 none.
QIcon TreeIcon(int index);
// Lets a window module paint the tree image `index` of its own items on the 16-unit grid the
// program's icons share (registered before the image is first shown).
void RegisterTreeIcon(int index, std::function<void(QPainter&)> paint);

enum class TActionIcon {
  HideTree,
  Open,
  Save,
  Print,
  Cut,
  Copy,
  Paste,
  RunScript,
  Start,
  Stop,
  Reset,
  Download,
  Login,
  Logout,
};

QIcon ActionIcon(TActionIcon icon);

// The windows' icon.
QIcon ApplicationIcon();

}  // namespace tolvek
