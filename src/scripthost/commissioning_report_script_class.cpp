/*
 * Implements the script method WritePdf in two passes. The first pass pops the device and file
 * names, binds the device and starts a TCommissioningReport. The report's done callback prints the
 * document to the PDF file, and its failed callback records the reason; both write into a
 * TReportOutcome shared with the script object. If the report ends inside Start, the result is
 * handed back at once. Otherwise the script waits on the outcome's waiter with reexec set to 1,
 * and FinishWrite later turns the outcome into true or a script error.
 */
#include "scripthost/commissioning_report_script_class.h"

#include "devices/device_manager.h"
#include "scripthost/pdf_file_printer.h"
#include "scripthost/script_host_system.h"

namespace tolvek {

const TCommissioningReportScriptClass::TMethod TCommissioningReportScriptClass::kMethods[] = {
    {"WritePdf", &TCommissioningReportScriptClass::WritePdf},
};

TCommissioningReportScriptClass::TCommissioningReportScriptClass(TScriptHostSystem& system)
    : THostClass(kMethods), system_(system) {}

void TCommissioningReportScriptClass::WritePdf(TSelf& self, TContextInterface& context) {
  // Executed again once the report is written.
  if (context.GetReexec() != 0) {
    context.SetReexec(0);
    FinishWrite(self, context);
    return;
  }
  // The file name was pushed last, so it is popped first.
  const std::string fileName = context.PopString();
  const std::string deviceName = context.PopString();
  // Both names are popped before this check, so a busy call still consumes its operands.
  if (self.report->Busy()) return RaiseScriptError(context, "CommissioningReport.WritePdf: busy");
  TDevice* device = nullptr;
  try {
    TDeviceManager& devices = system_.DeviceManager();
    device = &devices.GetDevice(deviceName);
    self.device.Bind(devices, *device);
  } catch (const std::exception& failure) {
    return RaiseScriptError(context, failure.what());
  }
  auto outcome = std::make_shared<TReportOutcome>();
  self.outcome = outcome;
  TDeviceBinding binding = self.device;
  // The callbacks hold the outcome only weakly, so once the object has dropped it they return
  // without touching anything.
  const std::weak_ptr<TReportOutcome> weak = outcome;
  auto write = [weak, fileName, binding](TCommissioningData& data) {
    std::shared_ptr<TReportOutcome> alive = weak.lock();
    if (!alive) return;
    try {
      // Get is called only for its throw, which turns a device gone before printing into the "was
      // deleted" error.
      if (!binding.Alive()) binding.Get("CommissioningReport", "WritePdf");
      TPLRef<TPLDocument> document = CommissioningDocument(data);
      TPdfFilePrinter printer(fileName);
      PrintDocument(*document, printer);
    } catch (const std::exception& failure) {
      alive->error = failure.what();
    }
    alive->done = true;
    alive->waiter.Continue();
  };
  auto failed = [weak, binding](const std::string& reason) {
    std::shared_ptr<TReportOutcome> alive = weak.lock();
    if (!alive) return;
    // A device that is gone altogether is named as every script class names it.
    alive->error = binding.Alive() ? reason : "CommissioningReport.WritePdf: device '" + binding.Name() + "' was deleted";
    alive->done = true;
    alive->waiter.Continue();
  };
  self.report->Start(*device, write, failed);
  // Start may call write or failed before it returns; the outcome is then already done, and no
  // wait is needed.
  if (outcome->done) {
    FinishWrite(self, context);
    return;
  }
  // Reexec 1 makes the interpreter run WritePdf again once the waiter continues, and that run goes
  // to FinishWrite.
  context.SetReexec(1);
  outcome->waiter.Wait(context);
}

void TCommissioningReportScriptClass::FinishWrite(TSelf& self, TContextInterface& context) {
  // Moving the outcome out clears self.outcome, so later callbacks of this gathering have nothing
  // left to lock.
  std::shared_ptr<TReportOutcome> outcome = std::move(self.outcome);
  self.device.Unbind();
  // A missing or unfinished outcome means the wait ended without either callback; Cancel makes
  // sure neither is called later.
  if (!outcome || !outcome->done) {
    self.report->Cancel();
    return RaiseScriptError(context, "CommissioningReport.WritePdf: report not written");
  }
  if (!outcome->error.empty()) return RaiseScriptError(context, outcome->error);
  context.PushBoolean(true);
}

}  // namespace tolvek
