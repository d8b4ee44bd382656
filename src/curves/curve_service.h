// The curve service of a device ("CurveService"): the device's curves in display order, and
// reading them from or writing them to the drive's object sector by running the installation's
// CurveReader.sct / CurveWriter.sct as script tasks.
//
// Main thread only: the worker task and the script task run on the main scheduler. A read
// keeps the user's curves until the reader's result has been turned into curves completely;
// only then are the old ones deleted and the new ones inserted, inside one provider update and
// one tree model update that the read opened. The script's finish handler catches its own
// failures (a failed script, a result that is not an array of {"Info", "Data"}, a curve of
// another type or version) and runs the failure path: an error line in the debug log, the
// text kept as LastError, both updates closed, no request pending. A start without
// "ModuleService" or "DriveService" writes "couldn't start curve service: module service does
// not exist" (or drive service) and enters "Error".
//
// Scripts reach the service through its service variables (see GetInfo).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/service_provider.h"
#include "curves/curve.h"
#include "curves/curve_data_interface.h"
#include "devices/device_service.h"
#include "kernel/task.h"
#include "kernel/task_control.h"

namespace tolvek {

class TCurveManager;
class TModuleService;
class TScriptTask;
class TSLArray;
struct TProfileLimits;

class TCurveService : public TDeviceService {
public:
  static constexpr const char* kReaderScript = "archive://Archives\\ZezovOreduro\\CurveReader.sct";
  static constexpr const char* kWriterScript = "archive://Archives\\ZezovOreduro\\CurveWriter.sct";
  static constexpr int kTreeImage = 17;

  enum TRequest : uint8_t { rqNone = 0, rqRead = 2, rqWrite = 3 };

  TCurveService(TDevice& device, TSLDictionary* profile, TCurveManager* manager = nullptr);
  ~TCurveService() override;

  const char* ClassName() const override { return "TCurveService"; }
  void Start(bool& wait) override;
  void Stop(bool& wait) override;
  void Kill() override { SetState(ssStopped); }
  // For scripts: "CurveCount"; "IsIdle" ("1"/"0"); "LastError"; "ReadCurves" and
  // "WriteCurves" ("1" when started, "0" while busy); "Curve:<i>" the i-th (0-based) curve as
  // "name|type|wizard|time|count"; "Sample:<i>:<j>" its j-th sample (shortest decimal form);
  // "DeleteAll"; "Generate:<name>|<wizard>|<time>|<n>|<start>|<end>[|<speed>|<acc>|<dec>]"
  // adds a generated curve of the first curve type and answers its index.
  void GetInfo(const std::string& name, std::string& value, bool& handled) override;

  int CurveCount() const { return static_cast<int>(curves_.size()); }
  // "TCurveService.CurveAt: index out of bounds." outside 0..count-1.
  TCurve& CurveAt(int index) const;
  int IndexOfCurve(const TCurve& curve) const;
  bool NameExists(const std::string& name) const;
  // Inserts at `index` (clamped to 0..count) under its own name, with its tree item.
  TCurve& InsertCurve(std::unique_ptr<TCurve> curve, int index);
  // The same after making the name unique against the service's curves.
  TCurve& InsertUniqueCurve(int index, std::unique_ptr<TCurve> curve);
  // Nothing when the curve is not the service's.
  void DeleteCurve(TCurve& curve);
  void DeleteAllCurves();

  // A new curve made with a wizard: unique name, the type, the wizard's info, the values and
  // n generated samples. The curve is added only when the generation succeeded.
  TCurve& AddGeneratedCurve(const std::string& name, const std::string& wizard, const std::string& curveType,
                            double time, const TProfileLimits& limits, int n);
  // Joins `curves` (at least two, in order) into a new curve of `n` samples inserted at the
  // position equal to their number; `proceed` is asked about each end/start mismatch and the
  // first "no" ends the join (answers null).
  TCurve* JoinCurves(const std::vector<TCurve*>& curves, int n,
                     const std::function<bool(const std::string& question)>& proceed);

  // Ignored while a request is pending.
  void ReadCurves(bool debug = false);
  void WriteCurves(bool debug = false);
  bool IsIdle() const { return pending_ == rqNone; }
  uint8_t PendingRequest() const { return pending_; }
  // The reason the last read or write failed ("" after a success).
  const std::string& LastError() const { return lastError_; }

  TServiceProvider& Provider() { return provider_; }
  TModelItem& TreeItem() const { return *treeItem_; }
  TCurveDataInterface& DataInterface() { return dataInterface_; }
  TCurveManager* Manager() const { return manager_; }

  void SetReaderScript(const std::string& name) { readerScript_ = name; }
  void SetWriterScript(const std::string& name) { writerScript_ = name; }

private:
  // Runs `change` inside an update bracket of the provider.
  void Change(const std::function<void()>& change);
  void Step(TMxTask& task);
  void RunScript(const std::string& url, bool read);
  void ScriptFinished(TScriptTask& task);
  void ReadFinished(TScriptTask& task);
  void Fail(const std::string& text);
  void CloseReadUpdates();

  TCurveManager* manager_;
  TModelItem* treeItem_ = nullptr;
  TCurveDataInterface dataInterface_;
  TServiceProvider provider_;
  TModuleService* module_ = nullptr;
  std::vector<std::unique_ptr<TCurve>> curves_;
  TMxSignal signal_;
  std::unique_ptr<TMxTask> task_;
  uint8_t pending_ = rqNone;
  uint8_t running_ = rqNone;
  bool debug_ = false;
  bool readUpdatesOpen_ = false;
  std::unique_ptr<TScriptTask> scriptTask_;
  std::string readerScript_ = kReaderScript;
  std::string writerScript_ = kWriterScript;
  std::string lastError_;
};

}  // namespace tolvek
