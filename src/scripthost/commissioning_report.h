// The commissioning report: the record a commissioning engineer hands the customer of what was
// set on a drive. One document with the drive's identity and firmware modules, every parameter
// of every class directory (value, unit and default; values that differ from their default are
// marked), the last oscilloscope recording as a chart, and the drive's messages; the date, the
// user and the program version stand in every page's footer.
//
// Two halves: TCommissioningData is what the report says, taken from a logged-in device by
// TCommissioningReport; CommissioningDocument lays it out for the print engine, on any printer
// (the print dialog's, or TPdfFilePrinter without windows). Runs on the main scheduler.
//
// The parameters listed are those the parameter view lists: readable, visible, with the
// "EditPar" flag. A selection directory is one value named as the parameter tree names it: the
// caption of the chosen radio or enumeration entry, the captions of the check entries that are
// on ("none" when none is); a caption directory is a heading with the text the drive holds.
// Values are read fresh in one update job of the report's own client; a value the drive does
// not give reads "not valid". The messages are read fresh when the device has a messages
// service that is idle.
//
// A drive may be logged out (or its device deleted) while its report is gathered: the report
// then ends through its failure callback with "The commissioning report of '<name>' was not
// made: the device was logged out." and nothing is printed. The report never follows the
// device after that: every service it reads holds a client of the report, and the client
// leaves with the service, so the report can tell before it touches anything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/service_client.h"
#include "kernel/task.h"
#include "plot/pl_document.h"
#include "plot/pl_object.h"

namespace tolvek {

class TDevice;
class TMessagesService;
class TParameterService;
class TPLPrinter;

struct TReportParameter {
  int Level = 0;  // directories above it inside its class directory
  bool Directory = false;
  std::string Caption;
  std::string Value;  // "not valid" when the drive gave none
  std::string Unit;
  std::string Default;  // empty when the class has none
  bool NonDefault = false;
};

struct TReportClassDir {
  std::string Caption;
  std::vector<TReportParameter> Parameters;
};

struct TReportChannel {
  std::string Name;
  std::string Unit;
  std::vector<double> X;  // seconds
  std::vector<double> Y;
};

struct TReportMessage {
  std::string Time;
  std::string Source;
  std::string Text;
};

struct TCommissioningData {
  std::string DeviceName;
  std::string DeviceType;
  std::string PortName;
  std::string LoginUser;  // the login level ("USER", "DEVELOPER")
  std::vector<std::string> Modules;
  std::vector<TReportClassDir> ClassDirs;
  std::string RecordingName;  // empty: no recording
  std::vector<TReportChannel> Channels;
  std::vector<TReportMessage> Messages;
  std::string Date;     // "2026-12-13 14:05 UTC"
  std::string User;     // who printed it (the system's user name)
  std::string Version;  // the program's
};

// The document of `data`: A4, header with the drive's name, footer with date, user, version.
TPLRef<TPLDocument> CommissioningDocument(const TCommissioningData& data);

// Prints `document` on `printer` (page set-up, layout, every page); the printer's and the
// layout's failures pass on.
void PrintDocument(TPLDocument& document, TPLPrinter& printer);

// The date, the user and the version as the footer shows them, for now.
void StampCommissioningData(TCommissioningData& data);

class TCommissioningReport {
public:
  using TDone = std::function<void(TCommissioningData& data)>;
  using TFailed = std::function<void(const std::string& reason)>;

  TCommissioningReport();
  ~TCommissioningReport();
  TCommissioningReport(const TCommissioningReport&) = delete;
  TCommissioningReport& operator=(const TCommissioningReport&) = delete;
  const char* ClassName() const { return "TCommissioningReport"; }

  // Gathers the report of `device` and hands it to `done` (on the main scheduler, perhaps
  // before Start returns); when the device is logged out or deleted first, `failed` gets the
  // reason instead. "TCommissioningReport.Start: busy" while a report is gathered. Neither
  // callback may destroy the report.
  void Start(TDevice& device, TDone done, TFailed failed = nullptr);
  // Forgets a gathering under way; neither callback is called.
  void Cancel();
  bool Busy() const { return busy_; }

  // What the report says of `device` now, without reading anything.
  static TCommissioningData Snapshot(TDevice& device);

private:
  void ReadMessages();
  void ReadParameters();
  void Finish();
  // Whether the device went (its services' providers dropped the report's clients) or is being
  // logged out; true means nothing of the device may be touched any more.
  bool DeviceGone() const;
  // Ends the gathering through `failed`.
  void Fail();
  // Lets go of the device: the messages watcher, both clients and the watch task.
  void Release();

  // Connected from Start to the end whether or not they are reading: their connection is what
  // tells the report that its services still exist.
  TServiceClient messagesClient_;
  TServiceClient parameterClient_;
  // Looks every kWatchMs at whether the device went, for the waits no service ends when it
  // stops (a messages read whose service stops never reports its end).
  std::unique_ptr<TMxTask> watch_;
  TDevice* device_ = nullptr;
  std::string deviceName_;
  TMessagesService* messages_ = nullptr;
  TParameterService* parameters_ = nullptr;
  TDone done_;
  TFailed failed_;
  int step_ = 0;
  bool busy_ = false;
};

}  // namespace tolvek
