// The about box of the device tree window: product, version and what the program is for.
#pragma once

#include <QDialog>

namespace tolvek {

class TAboutBox : public QDialog {
  Q_OBJECT
public:
  // The version the product shows in its captions.
  static constexpr const char* kProductVersion = "3.0";

  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace tolvek
