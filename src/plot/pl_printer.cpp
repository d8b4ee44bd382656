/*
 * Holds the installed printer factory in a file-local pointer, null until one is set.
 */
#include "plot/pl_printer.h"

namespace tolvek {

namespace {
TPLPrinterFactory* installedFactory = nullptr;
}

TPLPrinterFactory* PrinterFactory() { return installedFactory; }
void SetPrinterFactory(TPLPrinterFactory* factory) { installedFactory = factory; }

}  // namespace tolvek
