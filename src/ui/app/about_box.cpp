// The about box.
#include "ui/app/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/icons.h"

namespace tolvek {

// Builds a fixed-width dialog with the icon on the left, wrapped rich text on the right and one Ok
// button below. Every widget and layout ends up owned by the dialog, so they go with it.
TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Quarvo Tolvek"));
  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop);
  auto* text = new QLabel(this);
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  // arg fills %1 with kProductVersion and %2 with the runtime Qt version that qVersion reports.
  text->setText(QStringLiteral(
                    "<h3>Quarvo Tolvek</h3>"
                    "<p>Version %1 (Qt %2)</p>"
                    "<p>Commissioning and configuration of Quarvo servo drives: log drives in over "
                    "their serial lines, edit parameters, watch variables, record signals, design "
                    "curves, download firmware, and script all of it.</p>")
                    .arg(QLatin1String(kProductVersion), QLatin1String(qVersion())));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  // Stretch 1 gives the text all the width the icon leaves, so it wraps inside the fixed 380
  // pixels.
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  setFixedWidth(380);
}

}  // namespace tolvek
