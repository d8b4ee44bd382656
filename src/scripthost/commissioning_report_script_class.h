// "CommissioningReport": a script writes the commissioning report of a logged-in device to a
// PDF file, with or without windows:
//     Create:CommissioningReport /r exch def
//     'Box1' 'report.pdf' r.WritePdf      % -> true
// "WritePdf" (device name, file name -- true) reads the parameters and the messages first and
// lets the script wait meanwhile; it fails as a script error with the device manager's text
// for an unknown device, "CommissioningReport.WritePdf: busy" while the object writes a
// report, "CommissioningReport.WritePdf: device '<name>' was deleted" when the device goes
// during the read, the report's "... was not made: the device was logged out." when it is
// being logged out, and the printer's text when the file cannot be written. No file is
// written then, and an earlier file of that name stays as it was. Main scheduler.
#pragma once

#include <memory>
#include <string>

#include "scripthost/commissioning_report.h"
#include "scripthost/device_binding.h"
#include "scripthost/host_class.h"
#include "scripthost/script_waiter.h"

namespace tolvek {

class TScriptHostSystem;

// What a finished gathering leaves for the waiting script; shared, because the script may end
// before the report does.
struct TReportOutcome {
  bool done = false;
  std::string error;
  TScriptWaiter waiter;
};

struct TCommissioningReportScriptObject {
  std::unique_ptr<TCommissioningReport> report = std::make_unique<TCommissioningReport>();
  TDeviceBinding device;
  std::shared_ptr<TReportOutcome> outcome;
  const char* ClassName() const { return "TCommissioningReportScriptObject"; }
};

class TCommissioningReportScriptClass
    : public THostClass<TCommissioningReportScriptClass, TCommissioningReportScriptObject> {
public:
  explicit TCommissioningReportScriptClass(TScriptHostSystem& system);
  const char* ClassName() const { return "TCommissioningReportScriptClass"; }

private:
  using TSelf = TCommissioningReportScriptObject;
  static const TMethod kMethods[];

  void WritePdf(TSelf& self, TContextInterface& context);
  void FinishWrite(TSelf& self, TContextInterface& context);

  TScriptHostSystem& system_;
};

}  // namespace tolvek
