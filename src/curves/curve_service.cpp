// The curve service: the curve list, the worker and the reader and writer scripts.
#include "curves/curve_service.h"

#include <algorithm>

#include "curves/curve_generators.h"
#include "curves/curve_join.h"
#include "curves/curve_manager.h"
#include "curves/curve_view_kinds.h"
#include "curves/unique_name.h"
#include "devices/model_item.h"
#include "devices/model_manager.h"
#include "devices/module_service.h"
#include "devices/view_factory_registry.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "script/interp/sl_context.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/storage_manager.h"
#include "script/storage_object.h"
#include "script/tasks/script_task.h"

namespace tolvek {

namespace {

// Splits "a|b|c" at the bars.
std::vector<std::string> Fields(const std::string& text) {
  // Empty fields are kept: "a||" gives "a", "" and "", and text without a bar gives one field.
  // Example: "0|5" gives "0" and "5".
  std::vector<std::string> fields;
  size_t begin = 0;
  for (;;) {
    const size_t bar = text.find('|', begin);
    fields.push_back(text.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin));
    if (bar == std::string::npos) return fields;
    begin = bar + 1;
  }
}

}  // namespace

TCurveService::TCurveService(TDevice& device, TSLDictionary* profile, TCurveManager* manager)
    : TDeviceService(device, profile),
      manager_(manager ? manager : TCurveManager::Current()),
      dataInterface_(*this),
      provider_(this) {
  treeItem_ = &device.TreeItem().Model().NewItem<TModelItem>(this);
  std::string caption;
  bool visible = false;
  // Without a profile or its keys the item has no caption and is hidden.
  if (profile && profile->Known("Caption")) caption = profile->GetStrWithName("Caption");
  if (profile && profile->Known("Visible")) visible = profile->GetBoolWithName("Visible");
  {
    // Model edits happen inside a TModelUpdate scope, which ends with the block.
    TModelUpdate update(treeItem_->Model());
    treeItem_->SetCaption(caption);
    treeItem_->SetImageIndex(kTreeImage);
    treeItem_->SetShown(visible);
    treeItem_->SetViewFactory(ViewFactories().Find(kCurveListViewKind));
    // The item is attached here already; Start only attaches it again after Stop has removed it.
    device.TreeItem().AddChild(*treeItem_);
  }
  task_ = std::make_unique<TMxTask>();
  // The worker runs Step each time it wakes, and Step then waits on signal_ again.
  task_->OnExecute = [this](TMxTask& task) { Step(task); };
  task_->Start();
}

TCurveService::~TCurveService() {
  // The worker goes first, before the curves and tree item it works on.
  task_.reset();
  if (scriptTask_) {
    // Clearing OnFinish keeps a script that ends later from calling back into this destroyed
    // service.
    scriptTask_->OnFinish = nullptr;
    if (scriptTask_->IsBusy()) {
      // A running script ends on its own slice; the task frees itself afterwards.
      scriptTask_->SetAutoFree(true);
      scriptTask_->Abort();
      // Ownership is given up only for a busy task, which frees itself through auto-free; an idle
      // task is freed with scriptTask_.
      scriptTask_.release();
    }
  }
  TModelUpdate update(treeItem_->Model());
  // A read in progress still holds the model bracket Step opened, so it is closed here.
  if (readUpdatesOpen_) treeItem_->Model().EndUpdate();
  curves_.clear();
  treeItem_->ReleaseItem();
}

// Called repeatedly: the first call from ssStopped checks the partner services and moves to
// ssStarting. Later calls finish only once both the module service and the drive service are
// started. A missing partner sets ssError.
void TCurveService::Start(bool&) {
  if (State() == ssStopped) {
    if (!Device().HasService("ModuleService")) {
      DebugError("couldn't start curve service: module service does not exist");
      return SetState(ssError);
    }
    if (!Device().HasService("DriveService")) {
      DebugError("couldn't start curve service: drive service does not exist");
      return SetState(ssError);
    }
    module_ = &Partner<TModuleService>("ModuleService");
    SetState(ssStarting);
  }
  if (State() != ssStarting) return;
  if (module_->State() != ssStarted || Device().GetService("DriveService").State() != ssStarted) return;
  // The data interface is registered only once the service is about to be started, so
  // configuration runs see the curves from then on.
  module_->RegisterDataInterface(dataInterface_);
  if (treeItem_->Parent() == nullptr) {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().AddChild(*treeItem_);
  }
  SetState(ssStarted);
}

void TCurveService::Stop(bool&) {
  // Stop acts only on a started service; one still starting is left as it is.
  if (State() != ssStarted) return;
  module_->UnregisterDataInterface(dataInterface_);
  {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().RemoveChild(*treeItem_);
  }
  SetState(ssStopped);
}

TCurve& TCurveService::CurveAt(int index) const {
  if (index < 0 || index >= CurveCount()) throw EError(StrFormat("%s.CurveAt: index out of bounds.", ClassName()));
  return *curves_[static_cast<size_t>(index)];
}

int TCurveService::IndexOfCurve(const TCurve& curve) const {
  for (size_t i = 0; i < curves_.size(); ++i)
    if (curves_[i].get() == &curve) return static_cast<int>(i);
  return -1;
}

bool TCurveService::NameExists(const std::string& name) const {
  return std::any_of(curves_.begin(), curves_.end(), [&](const auto& c) { return c->Name() == name; });
}

TCurve& TCurveService::InsertCurve(std::unique_ptr<TCurve> curve, int index) {
  // Out-of-range indexes append or prepend: −3 becomes 0 and 99 becomes CurveCount.
  index = std::clamp(index, 0, CurveCount());
  TCurve& inserted = *curve;
  inserted.SetOwner(this);
  TModelUpdate update(treeItem_->Model());
  // The tree child goes in at the same index as the list entry, so tree and curves_ keep the same
  // order.
  treeItem_->InsertChild(index, inserted.MakeTreeItem(treeItem_->Model()));
  inserted.TreeItem()->SetViewFactory(ViewFactories().Find(kCurveGraphViewKind));
  // The curve lives on the heap, so the reference taken before the move stays valid.
  curves_.insert(curves_.begin() + index, std::move(curve));
  return inserted;
}

TCurve& TCurveService::InsertUniqueCurve(int index, std::unique_ptr<TCurve> curve) {
  curve->SetName(MakeUniqueName(curve->Name(), [this](const std::string& name) { return NameExists(name); }));
  return InsertCurve(std::move(curve), index);
}

void TCurveService::DeleteCurve(TCurve& curve) {
  const int index = IndexOfCurve(curve);
  // A curve not in this service's list is ignored.
  if (index < 0) return;
  TModelUpdate update(treeItem_->Model());
  curves_.erase(curves_.begin() + index);
}

void TCurveService::DeleteAllCurves() {
  TModelUpdate update(treeItem_->Model());
  curves_.clear();
}

TCurve& TCurveService::AddGeneratedCurve(const std::string& name, const std::string& wizard,
                                         const std::string& curveType, double time, const TProfileLimits& limits,
                                         int n) {
  if (!manager_) throw EError(StrFormat("%s: no curve manager", ClassName()));
  // The wizard is looked up by its registered name, as in "Point To Point".
  const TCurveWizard* made = manager_->FindWizard(wizard);
  if (!made) throw EError(StrFormat("%s: curve wizard '%s' not registered", ClassName(), wizard));
  auto curve = std::make_unique<TCurve>();
  curve->SetCurveType(curveType);
  made->InitWizardInfo(curve->WizardInfo());
  curve->SetTime(time);
  curve->SetStartPoint(limits.StartPoint);
  curve->SetEndPoint(limits.EndPoint);
  // Only a wizard whose WizardTypeNumber is 4 gets the speed and acceleration limits.
  if (made->WizardTypeNumber() == 4) {
    curve->SetMaxSpeed(limits.MaxSpeed);
    curve->SetMaxStartAcc(limits.MaxStartAcc);
    curve->SetMaxStopAcc(limits.MaxStopAcc);
  }
  // Number 1 skips generation and keeps the default samples [0, 0]. Generate raises before
  // anything is inserted, so a failed generation adds no curve.
  if (made->WizardTypeNumber() != 1) curve->Generate(n, *manager_);
  // Without loaded curve info the curve keeps the default version 3.
  if (TCurveManager::ActualVersion() >= 0) curve->SetVersion(TCurveManager::ActualVersion());
  TCurve* added = nullptr;
  Change([&] {
    added = &InsertUniqueCurve(CurveCount(), std::move(curve));
    // A given name is set as it stands after insertion, in place of the unique one.
    if (!name.empty()) added->SetName(name);
  });
  return *added;
}

TCurve* TCurveService::JoinCurves(const std::vector<TCurve*>& curves, int n,
                                  const std::function<bool(const std::string& question)>& proceed) {
  if (curves.size() < 2) throw EError(StrFormat("%s.JoinCurves: at least two curves are needed", ClassName()));
  std::vector<const TCurve*> sources(curves.begin(), curves.end());
  // Neighbours are compared exactly. On a mismatch, a missing callback or an answer of false
  // returns null with nothing added.
  for (size_t k = 1; k < curves.size(); ++k)
    if (curves[k]->StartPoint() != curves[k - 1]->EndPoint() && !(proceed && proceed(JoinMismatchQuestion(static_cast<int>(k)))))
      return nullptr;
  // The length must lie between the curve count + 1 and 4096; for three curves that is 4..4096.
  if (n > kMaxJoinedSamples || n < static_cast<int>(curves.size()) + 1)
    throw EError(StrFormat("%s.JoinCurves: the length must lie in %d..%d", ClassName(),
                           static_cast<int64_t>(curves.size()) + 1, kMaxJoinedSamples));
  std::vector<double> samples = ResampleJoined(sources, n);
  auto joined = std::make_unique<TCurve>();
  joined->SetCurveType(curves.front()->CurveType());
  // The joined curve takes the Manual wizard's info only when that wizard is registered.
  if (manager_ && manager_->FindWizard("Manual")) manager_->FindWizard("Manual")->InitWizardInfo(joined->WizardInfo());
  joined->SetTime(JoinedTime(sources));
  joined->SetSamples(std::move(samples));
  TCurve* inserted = nullptr;
  // The insertion index equals the number of joined curves and is clamped to the list.
  Change([&] { inserted = &InsertUniqueCurve(static_cast<int>(curves.size()), std::move(joined)); });
  return inserted;
}

// Runs a change inside a provider bracket; an exception closes the bracket before it is rethrown,
// so begins and ends stay paired.
void TCurveService::Change(const std::function<void()>& change) {
  // While the provider is about to run its update pass no bracket may open; the pass that is
  // due shows the change all the same.
  if (provider_.State() == TServiceProvider::psUpdate) return change();
  provider_.BeginUpdate();
  try {
    change();
  } catch (...) {
    provider_.EndOfUpdate();
    throw;
  }
  provider_.EndOfUpdate();
}

void TCurveService::ReadCurves(bool debug) {
  // One request at a time: while a read or write is pending or running, further calls are ignored.
  if (pending_ != rqNone) return;
  debug_ = debug;
  pending_ = rqRead;
  signal_.SetSignal(true);
}

void TCurveService::WriteCurves(bool debug) {
  if (pending_ != rqNone) return;
  debug_ = debug;
  pending_ = rqWrite;
  signal_.SetSignal(true);
}

void TCurveService::Step(TMxTask& task) {
  // Step waits with a timeout of 10 and then checks again until the provider has left psUpdate.
  if (pending_ != rqNone && running_ == rqNone && provider_.State() == TServiceProvider::psUpdate) {
    // The provider is between announcing and running an update pass: no bracket opens now.
    signal_.SetSignal(false);
    task.WaitFor(signal_, 10);
    return;
  }
  if (pending_ != rqNone && running_ == rqNone) {
    // pending_ stays set until the script finishes, so new requests keep being refused.
    running_ = pending_;
    try {
      if (running_ == rqRead) {
        // The user's curves stay until the new ones have arrived.
        provider_.BeginUpdate();
        treeItem_->Model().BeginUpdate();
        readUpdatesOpen_ = true;
        RunScript(readerScript_, true);
      } else {
        RunScript(writerScript_, false);
      }
    } catch (const std::exception& failure) {
      Fail(failure.what());
    }
  }
  signal_.SetSignal(false);
  // The worker sleeps until the next request or finish signals it.
  task.WaitFor(signal_, kMxInfinite);
}

void TCurveService::RunScript(const std::string& url, bool read) {
  TStorageManager* storage = TStorageManager::Current();
  if (!storage) throw EError(StrFormat("%s: no storage manager for the curve script", ClassName()));
  // A script task is made once and reused; its finish calls ScriptFinished.
  if (!scriptTask_) {
    std::unique_ptr<TScriptTaskInterface> made = storage->CreateScriptTask();
    auto* task = dynamic_cast<TScriptTask*>(made.get());
    if (!task) throw EInvalidCast();
    // Ownership moves only after the cast has succeeded; on failure `made` still destroys the
    // object.
    made.release();
    scriptTask_.reset(task);
    scriptTask_->OnFinish = [this](TScriptTask& finished) { ScriptFinished(finished); };
  }
  TRef<TSLStorageObject> object(storage->GetObject(url, saRead, true));
  TRef<TSLBlock> block(CastObj<TSLBlock>(object->GetData()));
  TRef<TSLContextImplementation> context = storage->CreateContext();
  context->SetSourceName("fdfd");
  scriptTask_->SetDebug(debug_);
  scriptTask_->SetBlock(block.Get());
  scriptTask_->SetContext(context.Get());
  // Both scripts get the device name first. The writer also gets one {Info, Data} dictionary per
  // curve, in list order.
  scriptTask_->PushParameter(MakeRef<TSLString>(Device().Name()).Get());
  if (!read) {
    TRef<TSLArray> curves = MakeRef<TSLArray>();
    for (const auto& curve : curves_) {
      TRef<TSLDictionary> entry = MakeRef<TSLDictionary>();
      TRef<TSLDictionary> info = MakeRef<TSLDictionary>();
      TRef<TSLDictionary> data = MakeRef<TSLDictionary>();
      curve->WriteInfo(*info);
      curve->WriteData(*data);
      entry->SetObjWithName("Info", info.Get());
      entry->SetObjWithName("Data", data.Get());
      curves->Append(entry.Get());
    }
    scriptTask_->PushParameter(curves.Get());
  }
  scriptTask_->Start();
}

void TCurveService::ScriptFinished(TScriptTask& task) {
  // Whatever goes wrong here is this handler's to report: a raise would be dropped by the task.
  try {
    // A failed script's error text reaches Fail through the catch below.
    if (task.GetFailed()) throw EError(task.GetErrorText());
    if (running_ == rqRead) ReadFinished(task);
    lastError_.clear();
    // Clearing both states frees the service for the next request, and the signal wakes the
    // worker.
    pending_ = running_ = rqNone;
    signal_.SetSignal(true);
  } catch (const std::exception& failure) {
    Fail(failure.what());
  }
}

void TCurveService::ReadFinished(TScriptTask& task) {
  TRef<TSLObject> result(task.PopResult());
  // The reader must answer an array of dictionaries, each with "Info" and "Data".
  TSLArray* entries = CastObj<TSLArray>(result.Get());
  std::vector<std::unique_ptr<TCurve>> arrived;
  const int version = TCurveManager::ActualVersion();
  for (int32_t i = 0; i < entries->GetCount(); ++i) {
    TSLDictionary* entry = CastObj<TSLDictionary>(entries->GetObjAtIndex(i));
    // Every curve is parsed before the list is touched, so a refused curve raises with the old
    // curves still in place.
    arrived.push_back(TCurve::CreateOpen(*CastObj<TSLDictionary>(entry->GetObjWithName("Info")),
                                         *CastObj<TSLDictionary>(entry->GetObjWithName("Data")), version));
  }
  // The replacement happens inside the brackets Step opened, and the brackets close once it is
  // done.
  DeleteAllCurves();
  for (auto& curve : arrived) InsertCurve(std::move(curve), CurveCount());
  CloseReadUpdates();
}

void TCurveService::Fail(const std::string& text) {
  lastError_ = text;
  // The message reads "reading" whenever running_ is not a write.
  DebugError(StrFormat("%s: %s curves failed: %s", ClassName(), running_ == rqWrite ? "writing" : "reading", text));
  CloseReadUpdates();
  pending_ = running_ = rqNone;
  signal_.SetSignal(true);
}

void TCurveService::CloseReadUpdates() {
  // Closing twice does nothing, so both Fail and ReadFinished may call this.
  if (!readUpdatesOpen_) return;
  readUpdatesOpen_ = false;
  treeItem_->Model().EndUpdate();
  provider_.EndOfUpdate();
}

void TCurveService::GetInfo(const std::string& name, std::string& value, bool& handled) {
  static constexpr std::string_view kCurve = "Curve:", kSample = "Sample:", kGenerate = "Generate:";
  // Every name below is handled unless it falls through to the last branch.
  handled = true;
  if (name == "CurveCount") {
    value = FormatInt(CurveCount());
  } else if (name == "IsIdle") {
    value = IsIdle() ? "1" : "0";
  } else if (name == "LastError") {
    value = lastError_;
  } else if (name == "ReadCurves" || name == "WriteCurves") {
    // The answer is IsIdle as it was before the request, so "0" means a request was already under
    // way and this one is ignored.
    value = IsIdle() ? "1" : "0";
    if (name == "ReadCurves")
      ReadCurves(false);
    else
      WriteCurves(false);
  } else if (name == "DeleteAll") {
    Change([this] { DeleteAllCurves(); });
  } else if (name.rfind(kCurve, 0) == 0) {
    // "Curve:<index>" answers name|type|wizard|time|count. An index out of range raises CurveAt's
    // error.
    const TCurve& curve = CurveAt(static_cast<int>(ParseInt(name.substr(kCurve.size()))));
    value = curve.Name() + "|" + curve.CurveType() + "|" + curve.WizardType() + "|" + FormatFloatGeneral(curve.Time()) +
            "|" + FormatInt(curve.Count());
  } else if (name.rfind(kSample, 0) == 0) {
    const std::vector<std::string> f = Fields(name.substr(kSample.size()));
    if (f.size() != 2) throw EError(StrFormat("%s.GetInfo: Sample:<curve>|<index> expected", ClassName()));
    // Example: "Sample:0|5" answers the sixth sample of the first curve.
    value = FormatFloatGeneral(CurveAt(static_cast<int>(ParseInt(f[0]))).GetData(static_cast<int>(ParseInt(f[1]))));
  } else if (name.rfind(kGenerate, 0) == 0) {
    const std::vector<std::string> f = Fields(name.substr(kGenerate.size()));
    if (f.size() != 6 && f.size() != 9)
      throw EError(StrFormat("%s.GetInfo: Generate:<name>|<wizard>|<time>|<n>|<start>|<end>[|<speed>|<acc>|<dec>] expected",
                             ClassName()));
    TProfileLimits limits;
    limits.StartPoint = ParseFloat(f[4]);
    limits.EndPoint = ParseFloat(f[5]);
    // With 6 fields the speed and accelerations keep their defaults of 1.0.
    if (f.size() == 9) {
      limits.MaxSpeed = ParseFloat(f[6]);
      limits.MaxStartAcc = ParseFloat(f[7]);
      limits.MaxStopAcc = ParseFloat(f[8]);
    }
    // The new curve takes the first type in the manager's table, or "LinPosTime" without one.
    const std::string type = manager_ && manager_->CurveTypeCount() > 0 ? manager_->CurveTypeName(0) : "LinPosTime";
    double time = ParseFloat(f[2]);
    // A point-to-point time of 0 or less is replaced by the motion's own time. Example: start 0,
    // end 10, speed 2 and accelerations 1 give 7.
    if (f[1] == "Point To Point" && time <= 0) time = PointToPointTime(limits);
    TCurve& curve = AddGeneratedCurve(f[0], f[1], type, time, limits, static_cast<int>(ParseInt(f[3])));
    // The curve was appended, so this answers the last index.
    value = FormatInt(IndexOfCurve(curve));
  } else {
    handled = false;
  }
}

}  // namespace tolvek
