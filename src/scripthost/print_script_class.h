// "PrintService": scripts compose a document of header, body and footer and print it. The
// printer comes from the printer factory the user interface installed (the print dialog);
// without one (headless), or when the user cancels, "CreateDoc" pushes false. "CreateDoc"
// waits for the dialog through the script's wait and re-execute protocol, so nothing blocks.
// A second "CreateDoc" keeps the document and pushes false; every other method needs a
// document and fails with "PrintService: no document" without one. GUI thread only.
#pragma once

#include <memory>

#include "plot/pl_context.h"
#include "plot/pl_document.h"
#include "scripthost/host_class.h"
#include "scripthost/script_waiter.h"

namespace tolvek {

// The printer the dialog chose, delivered to a script that may have ended meanwhile.
struct TPrinterChoice {
  bool arrived = false;
  std::unique_ptr<TPLPrinter> printer;
  TScriptWaiter waiter;
};

struct TPrintScriptObject {
  std::unique_ptr<TPLPrinter> printer;
  std::unique_ptr<TPLPrintContext> context;
  TPLRef<TPLDocument> document;
  int section = 1;  // 0 header, 1 body, 2 footer
  std::shared_ptr<TPrinterChoice> choice;

  ~TPrintScriptObject();
};

class TPrintScriptClass : public THostClass<TPrintScriptClass, TPrintScriptObject> {
public:
  TPrintScriptClass();
  const char* ClassName() const { return "TPrintScriptClass"; }

private:
  using TSelf = TPrintScriptObject;
  static const TMethod kMethods[];

  void CreateDoc(TSelf& self, TContextInterface& context);
  void DestroyDoc(TSelf& self, TContextInterface& context);
  void BeginPrint(TSelf& self, TContextInterface& context);
  void AbortPrint(TSelf& self, TContextInterface& context);
  void FinishPrint(TSelf& self, TContextInterface& context);
  void AddText(TSelf& self, TContextInterface& context);
  void AddWord(TSelf& self, TContextInterface& context);
  void AddBreak(TSelf& self, TContextInterface& context);
  void SetFont(TSelf& self, TContextInterface& context);
  void CreateFont(TSelf& self, TContextInterface& context);
  void ClearFont(TSelf& self, TContextInterface& context);
  void SetSection(TSelf& self, TContextInterface& context);
  void SetHorzAlign(TSelf& self, TContextInterface& context);
  void AddTabs(TSelf& self, TContextInterface& context);

  void FinishCreate(TSelf& self, TContextInterface& context);
};

}  // namespace tolvek
