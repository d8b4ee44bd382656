// The "PrintService" script class.
#include "scripthost/print_script_class.h"

#include "plot/pl_printer.h"
#include "script/interp/context_interface.h"

namespace tolvek {

namespace {

// All methods except CreateDoc go through this check and raise "PrintService: no document" when
// none exists.
TPLDocument& Document(TPrintScriptObject& self) {
  if (!self.document) throw EError("PrintService: no document");
  return *self.document;
}

// Section 0 is the header and 2 the footer; any other value selects the body.
TPLTextBox& SectionBox(TPrintScriptObject& self) {
  TPLDocument& document = Document(self);
  switch (self.section) {
    case 0: return document.Header();
    case 2: return document.Footer();
    default: return document.Body();
  }
}

}  // namespace

TPrintScriptObject::~TPrintScriptObject() {
  // The print context aborts a document still open on the printer; it goes before the printer.
  context.reset();
}

// A script method's index is its position in this table.
const TPrintScriptClass::TMethod TPrintScriptClass::kMethods[] = {
    {"CreateDoc", &TPrintScriptClass::CreateDoc},
    {"DestroyDoc", &TPrintScriptClass::DestroyDoc},
    {"BeginPrint", &TPrintScriptClass::BeginPrint},
    {"AbortPrint", &TPrintScriptClass::AbortPrint},
    {"FinishPrint", &TPrintScriptClass::FinishPrint},
    {"AddText", &TPrintScriptClass::AddText},
    {"AddWord", &TPrintScriptClass::AddWord},
    {"AddBreak", &TPrintScriptClass::AddBreak},
    {"SetFont", &TPrintScriptClass::SetFont},
    {"CreateFont", &TPrintScriptClass::CreateFont},
    {"ClearFont", &TPrintScriptClass::ClearFont},
    {"SetSection", &TPrintScriptClass::SetSection},
    {"SetHorzAlign", &TPrintScriptClass::SetHorzAlign},
    {"AddTabs", &TPrintScriptClass::AddTabs},
};

TPrintScriptClass::TPrintScriptClass() : THostClass(kMethods) {}

// Runs in two passes when the choice does not arrive at once: the first asks the factory, sets the
// re-execution flag and waits, and the waiter's Continue runs the method again with the flag set,
// which leads to FinishCreate. If the factory answers during ChoosePrinter, it finishes at once.
// Pushes false when a document already exists or there is no factory.
void TPrintScriptClass::CreateDoc(TSelf& self, TContextInterface& context) {
  // Executed again once the dialog answered.
  if (context.GetReexec() != 0) {
    context.SetReexec(0);
    FinishCreate(self, context);
    return;
  }
  TPLPrinterFactory* factory = PrinterFactory();
  if (self.document || !factory) {
    context.PushBoolean(false);
    return;
  }
  auto choice = std::make_shared<TPrinterChoice>();
  self.choice = choice;
  // The callback holds only a weak pointer, so an answer that comes after self.choice was dropped
  // is ignored.
  factory->ChoosePrinter([weak = std::weak_ptr<TPrinterChoice>(choice)](std::unique_ptr<TPLPrinter> printer) {
    std::shared_ptr<TPrinterChoice> alive = weak.lock();
    if (!alive) return;
    alive->printer = std::move(printer);
    alive->arrived = true;
    alive->waiter.Continue();
  });
  if (choice->arrived) {
    FinishCreate(self, context);
    return;
  }
  context.SetReexec(1);
  choice->waiter.Wait(context);
}

void TPrintScriptClass::FinishCreate(TSelf& self, TContextInterface& context) {
  // Moving the choice out ends the wait; a null printer, such as a cancelled choice, pushes false.
  std::shared_ptr<TPrinterChoice> choice = std::move(self.choice);
  if (!choice || !choice->printer) {
    context.PushBoolean(false);
    return;
  }
  self.printer = std::move(choice->printer);
  self.section = 1;
  self.context = std::make_unique<TPLPrintContext>(*self.printer);
  self.context->SetupPrinter(100);
  self.document = MakePL<TPLDocument>();
  TPLDocument& document = *self.document;
  document.pageWidth = self.context->PageSize().cx;
  document.pageHeight = self.context->PageSize().cy;
  self.context->SetDocument(&document);
  self.context->Render();
  document.leftMargin = document.rightMargin = document.topMargin = document.bottomMargin = 1000;
  document.headerGap = document.footerGap = 500;
  document.defaultTabWidth = 400;
  context.PushBoolean(true);
}

// Resets in the destructor's order: the context goes before the printer it may still abort a
// document on.
void TPrintScriptClass::DestroyDoc(TSelf& self, TContextInterface&) {
  Document(self);
  self.context.reset();
  self.document = {};
  self.printer.reset();
}

void TPrintScriptClass::BeginPrint(TSelf& self, TContextInterface&) {
  Document(self);
  self.context->BeginPrint();
}

void TPrintScriptClass::AbortPrint(TSelf& self, TContextInterface&) {
  Document(self);
  self.context->AbortPrint();
}

void TPrintScriptClass::FinishPrint(TSelf& self, TContextInterface&) {
  Document(self);
  self.context->FinishPrint();
}

// The operand is dropped only after AddText returns, so a failure leaves it on the stack.
void TPrintScriptClass::AddText(TSelf& self, TContextInterface& context) {
  TPLTextBox& box = SectionBox(self);
  box.AddText(context.StringAt(0));
  context.Drop(1);
}

void TPrintScriptClass::AddWord(TSelf& self, TContextInterface& context) {
  TPLTextBox& box = SectionBox(self);
  box.AddWord(context.StringAt(0));
  context.Drop(1);
}

void TPrintScriptClass::AddBreak(TSelf& self, TContextInterface&) { SectionBox(self).AddLineBreak(); }

void TPrintScriptClass::SetFont(TSelf& self, TContextInterface& context) {
  TPLTextBox& box = SectionBox(self);
  box.fontIndex = static_cast<int>(context.Int64At(0));
  context.Drop(1);
}

// Operands from the top are style, size and name; the style keeps only the bold, italic and
// underline bits, and the new font's index is pushed.
void TPrintScriptClass::CreateFont(TSelf& self, TContextInterface& context) {
  TPLDocument& document = Document(self);
  const auto style = static_cast<unsigned>(context.Int64At(0));
  const auto size = static_cast<int>(context.Int64At(1));
  const std::string name = context.StringAt(2);
  context.Drop(3);
  context.PushInt64(document.AddFont(name, size, style & (fsBold | fsItalic | fsUnderline)));
}

void TPrintScriptClass::ClearFont(TSelf& self, TContextInterface&) { Document(self).DeleteFirstFont(); }

void TPrintScriptClass::SetSection(TSelf& self, TContextInterface& context) {
  Document(self);
  const int64_t n = context.Int64At(0);
  context.Drop(1);
  // Only 0 and 2 are kept; every other value selects the body, section 1.
  self.section = n == 0 || n == 2 ? static_cast<int>(n) : 1;
}

void TPrintScriptClass::SetHorzAlign(TSelf& self, TContextInterface& context) {
  TPLTextBox& box = SectionBox(self);
  const int64_t n = context.Int64At(0);
  context.Drop(1);
  // Only 1 and 2 are kept; every other value means alLeft.
  box.alignment = n == 1 || n == 2 ? static_cast<int>(n) : alLeft;
}

void TPrintScriptClass::AddTabs(TSelf& self, TContextInterface& context) {
  TPLTextBox& box = SectionBox(self);
  const int64_t n = context.Int64At(0);
  context.Drop(1);
  // A count beyond what any page shows is a script's mistake, not a reason to fill memory.
  box.AddTabs(static_cast<int>(n < 0 ? 0 : n > 10000 ? 10000 : n));
}

}  // namespace tolvek
