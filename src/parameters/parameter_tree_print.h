// The printout of a device's parameter tree: one line per shown directory (before its
// contents) and per shown value, indented by one tab per level below the printed root, laid
// out by the print layout engine on A4 at 100 units per millimetre. Directories are bold; a
// radio directory also names its selected child ("not assigned" when none matches); a value
// the drive did not give reads "not valid".
//
// A node is printed when it is visible, carries the "EditPar" flag and the login user may
// read it; a directory when it is visible and readable. The values are read first in one
// update job of the printout's own client. Runs on the main scheduler.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "comm/service_client.h"
#include "plot/pl_document.h"
#include "plot/pl_object.h"

namespace tolvek {

class TParameter;
class TParameterService;

struct TPrintLine {
  int Level;  // tabs before the text
  bool Directory;
  std::string Text;
};

class TParameterTreePrint {
public:
  using TDone = std::function<void(TPLRef<TPLDocument> document)>;

  TParameterTreePrint();
  const char* ClassName() const { return "TParameterTreePrint"; }

  // Reads the printed nodes below `root` that are not valid, then hands over the document.
  // "TParameterTreePrint.Start: busy" while a read runs.
  void Start(TParameterService& service, TParameter& root, TDone done);
  bool Busy() const { return client_.Connected(); }

  // The lines of the nodes below `root`, as they stand.
  static std::vector<TPrintLine> Lines(TParameterService& service, TParameter& root);
  // The document of `lines`, margins, fonts, pens, header and footer set.
  static TPLRef<TPLDocument> Document(const std::vector<TPrintLine>& lines);

private:
  TServiceClient client_;
  TParameterService* service_ = nullptr;
  TParameter* root_ = nullptr;
  TDone done_;
  int step_ = 0;
};

}  // namespace tolvek
