// Devices: construction from the profile, services, variables and the start and stop walks.
#include "devices/device.h"

#include "runtime/program_registry.h"
#include "devices/device_manager.h"
#include "devices/device_service.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/name_compare.h"
#include "script/sl_array.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {
constexpr int kDeviceImage = 87;
}

// A missing or unrecognised "DeviceType" leaves deviceType_ at its initial value.
TDevice::TDevice(TDeviceManager& manager, TSLDictionary* profile, const std::string& name)
    : manager_(manager), name_(name), profile_(profile) {
  if (profile && profile->Known("DeviceType")) {
    const std::string& type = profile->GetStrWithName("DeviceType");
    if (type == "Online")
      deviceType_ = dtOnline;
    else if (type == "Offline")
      deviceType_ = dtOffline;
    else if (type == "Archive")
      deviceType_ = dtArchive;
  }

  // The variables come first: a profile they fail on leaves nothing behind.
  variables_ = MakeRef<TSLDictionary>();
  // Only string and number values are kept: strings as their text and numbers through GetString.
  // Values of any other kind are skipped.
  if (profile && profile->Known("DevVars")) {
    auto* vars = CastObj<TSLDictionary>(profile->GetObjWithName("DevVars"));
    for (int32_t i = 0; i < vars->GetCount(); ++i) {
      TSLObject* value = vars->GetObjAtIndex(i);
      if (auto* text = dynamic_cast<TSLString*>(value))
        SetDeviceVar(vars->GetNameAtIndex(i), text->GetText());
      else if (auto* number = dynamic_cast<TSLNumber*>(value))
        SetDeviceVar(vars->GetNameAtIndex(i), number->GetString());
    }
  }

  treeItem_ = &manager.TreeModel().NewItem(this);
  treeItem_->SetCaption(name);
  treeItem_->SetImageIndex(kDeviceImage);
  // The tree item's text placeholders are resolved through GetDeviceVar, so device variables and
  // the built-in names both work there.
  treeItem_->SetTextCallback([this](const std::string& varName) { return GetDeviceVar(varName); });

  signal_ = std::make_unique<TMxSignal>();
  task_ = std::make_unique<TMxTask>();
  // The worker starts at once. Its first slice sees dsStopped with no completion and goes to
  // sleep.
  task_->OnExecute = [this](TMxTask&) { Work(); };
  task_->Start();

}

TDevice::~TDevice() {
  // destroyedFlag_ is set only while Work runs on the stack. Raising it tells Work, Complete and
  // the step functions to return without touching members.
  if (destroyedFlag_) *destroyedFlag_ = true;
  deviceState_ = dsDestroying;
  currentService_ = nullptr;
  // Later services build on earlier ones, so they go first.
  while (!services_.empty()) {
    // OnStateChange is cleared before each service is destroyed, so a service cannot call back
    // into the device while it is being torn down.
    services_.back()->OnStateChange = nullptr;
    services_.pop_back();
  }
  if (treeItem_) treeItem_->ReleaseItem();
  variables_.Reset();
  if (destroyedFlag_) {
    // Freed from inside the task's own slice: the scheduler still touches the task when the
    // slice returns, so it outlives the device until the manager can free it.
    task_->Stop();
    manager_.RetireTask(std::move(task_));
  } else {
    task_.reset();
  }
  signal_.reset();
}

// Each entry's "Profile" path is resolved through the configuration. An EError on one entry is
// logged and the rest are still created.
void TDevice::CreateServices() {
  if (!profile_ || !profile_->Known("Services")) return;
  TRef<TSLArray> list(CastObj<TSLArray>(profile_->GetObjWithName("Services")));
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    try {
      auto* element = CastObj<TSLDictionary>(list->GetObjAtIndex(i));
      const std::string name = element->GetStrWithName("Name");
      const std::string profilePath = element->GetStrWithName("Profile");
      CreateService(name, manager_.Configuration().GetDirKey(profilePath));
    } catch (const EError& e) {
      DebugError(e.Message());
    }
  }
}

// The service class is chosen by the service profile's "Name", while the service itself is named
// by `name`, so two services can share one class. The state-change hook is attached only after
// Init.
TDeviceService& TDevice::CreateService(const std::string& name, TSLDictionary* serviceProfile) {
  if (HasService(name))
    throw EError(StrFormat("%s.CreateService: device '%s' has already a service with name '%s'", ClassName(),
                           name_, name));
  if (!serviceProfile) throw EError(StrFormat("%s.CreateService: no service profile", ClassName()));
  const TDeviceServiceClass& serviceClass = manager_.GetServiceClass(serviceProfile->GetStrWithName("Name"));
  std::unique_ptr<TDeviceService> service = serviceClass(*this, serviceProfile);
  service->SetName(name);
  service->Init();
  services_.push_back(std::move(service));
  TDeviceService& added = *services_.back();
  added.OnStateChange = [this](TDeviceService& changed, uint8_t state) { ServiceStateChanged(changed, state); };
  return added;
}

TDeviceService& TDevice::GetService(const std::string& name) const {
  for (const auto& service : services_)
    if (SameName(service->Name(), name)) return *service;
  throw EError(StrFormat("%s.GetService: service with name '%s' not found", ClassName(), name));
}

bool TDevice::HasService(const std::string& name) const {
  for (const auto& service : services_)
    if (SameName(service->Name(), name)) return true;
  return false;
}

TDeviceService& TDevice::ServiceAt(int index) const {
  if (index < 0 || index >= ServiceCount())
    throw EError(StrFormat("%s.ServiceAt: index (%d) out of bounds", ClassName(), index));
  return *services_[static_cast<size_t>(index)];
}

// Only allowed from dsStopped. It resets the walk counters and wakes the worker. The completion is
// called once the walk ends in dsStarted, or earlier if a key service fails.
void TDevice::StartupServices(TCompletion completion) {
  if (deviceState_ != dsStopped) throw EError(StrFormat("%s.StartupServices: device not ready", ClassName()));
  completion_ = std::move(completion);
  currentIndex_ = 0;
  currentService_ = nullptr;
  passCount_ = 0;
  progress_ = false;
  deviceState_ = dsStarting;
  signal_->SetSignal(true);
}

// The stop walk runs from the last service to the first, the reverse of start.
void TDevice::ShutDownServices(TCompletion completion) {
  if (deviceState_ != dsStarted) throw EError(StrFormat("%s.ShutDownServices: device not ready", ClassName()));
  completion_ = std::move(completion);
  currentIndex_ = ServiceCount() - 1;
  currentService_ = nullptr;
  passCount_ = 0;
  progress_ = false;
  deviceState_ = dsStopping;
  signal_->SetSignal(true);
}

// An existing string variable is updated in place. A variable of any other kind is replaced by a
// new string.
void TDevice::SetDeviceVar(const std::string& name, const std::string& value) {
  if (variables_->Known(name) && dynamic_cast<TSLString*>(variables_->GetObjWithName(name)))
    variables_->SetStrWithName(name, value);
  else {
    if (variables_->Known(name)) variables_->RemoveObject(name);
    variables_->SetObjWithName(name, NewObj<TSLString>(value));
  }
}

// Variables are checked first, so a variable named "DeviceName", "DeviceStatus" or "DeviceType"
// hides the built-in value. Unknown names give an empty string.
std::string TDevice::GetDeviceVar(const std::string& name) const {
  if (variables_ && variables_->Known(name)) {
    if (auto* text = dynamic_cast<TSLString*>(variables_->GetObjWithName(name))) return text->GetText();
  }
  if (name == "DeviceName") return name_;
  if (name == "DeviceStatus") return ServiceStateName(deviceState_);
  if (name == "DeviceType") {
    switch (deviceType_) {
      case dtOnline: return "Online";
      case dtOffline: return "Offline";
      case dtArchive: return "Archive";
      default: return "Unknown";
    }
  }
  return "";
}

// During a walk, only the service being stepped can wake the worker. State changes from any other
// service are ignored.
void TDevice::ServiceStateChanged(TDeviceService& service, uint8_t) {
  if ((deviceState_ == dsStarting || deviceState_ == dsStopping) && &service == currentService_)
    signal_->SetSignal(true);
}

// `destroyed` lives on this frame and is reached through destroyedFlag_, so any callout that
// destroys the device sets it. On an exception the flag pointer is cleared only if the device
// still exists.
void TDevice::Work() {
  bool destroyed = false;
  destroyedFlag_ = &destroyed;
  bool alive = true;
  try {
    switch (deviceState_) {
      case dsStopped:
        // Nothing left to do till the next walk (the task would spin otherwise); reset before
        // the completion, so that a walk it starts keeps its wake-up.
        signal_->SetSignal(false);
        alive = Complete();
        break;
      case dsStarting: alive = StartStep(); break;
      case dsStarted:
        signal_->SetSignal(false);
        alive = Complete();
        break;
      case dsStopping: alive = StopStep(); break;
      // dsError and dsDestroying only lower the signal; in dsError the completion has already been
      // called by StartStep.
      default: signal_->SetSignal(false); break;
    }
  } catch (...) {
    if (!destroyed) destroyedFlag_ = nullptr;
    throw;
  }
  if (!alive || destroyed) return;
  destroyedFlag_ = nullptr;
  task_->WaitFor(*signal_, kMxInfinite);
}

// The completion is moved out before it is called, so a new walk started from inside it keeps its
// own completion. The result is false when the completion destroyed the device. This needs
// destroyedFlag_, so it is called only from Work.
bool TDevice::Complete() {
  if (!completion_) return true;
  TCompletion completion = std::move(completion_);
  completion_ = nullptr;
  bool* destroyed = destroyedFlag_;
  completion(*this);
  return !*destroyed;
}

// With `wait` false the walk moves on by `step` (+1 when starting, -1 when stopping) whatever
// state the service is in. With `wait` set and the step unfinished, the signal is lowered so
// ServiceStateChanged must wake the worker. With `wait` set and the step finished, the signal
// stays raised and the next slice sees the service's end state.
void TDevice::AfterServiceCall(bool wait, bool done, int step) {
  if (!wait) {
    currentIndex_ += step;
    currentService_ = nullptr;
  } else if (!done) {
    // The service reports back through SetState. A report made during the call itself does
    // not count unless it already ended the step, which the next slice then sees.
    signal_->SetSignal(false);
  }
}

// Handles one service per slice. Example with services A and B: A is Stopped, Start is called
// without waiting and the index moves to 1; the next slice handles B.
bool TDevice::StartStep() {
  if (currentIndex_ < ServiceCount()) {
    TDeviceService& service = *services_[static_cast<size_t>(currentIndex_)];
    currentService_ = &service;
    switch (service.State()) {
      case ssStopped:
      case ssStarting: {
        progress_ = true;
        bool wait = false;
        service.Start(wait);
        if (*destroyedFlag_) return false;
        const uint8_t state = service.State();
        AfterServiceCall(wait, state == ssStarted || state == ssError, +1);
        return true;
      }
      case ssStarted:
        ++currentIndex_;
        currentService_ = nullptr;
        return true;
      case ssError:
        // An error in "TalkService" or "ModuleService" ends the whole walk in dsError and calls
        // the completion at once.
        if (SameName(service.Name(), "TalkService") || SameName(service.Name(), "ModuleService")) {
          deviceState_ = dsError;
          currentService_ = nullptr;
          signal_->SetSignal(false);
          return Complete();
        }
        ++currentIndex_;
        currentService_ = nullptr;
        return true;
      default: throw EError("TDevice.Work: wrong service state");
    }
  }
  // A pass is complete.
  currentService_ = nullptr;
  currentIndex_ = 0;
  // A new pass follows whenever the last pass called Start on any service, while ServiceCount() >=
  // passCount_. Example with 3 services: passCount_ grows 0, 1, 2, 3, 4, so at most 5 passes with
  // progress. A pass that started nothing ends the walk.
  if (progress_ && ServiceCount() >= passCount_) {
    ++passCount_;
    progress_ = false;
    return true;
  }
  // Every service not yet Started is forced to Error and logged, and the device still becomes
  // dsStarted. The signal is still raised, so the next slice reaches the dsStarted case and calls
  // the completion.
  for (const auto& service : services_) {
    if (service->State() == ssStarted) continue;
    service->SetState(ssError);
    if (*destroyedFlag_) return false;
    DebugError("Service " + service->Name() + " not started!");
  }
  deviceState_ = dsStarted;
  return true;
}

bool TDevice::StopStep() {
  // An index below zero ends a downward pass. The same pass bound as in StartStep applies. After a
  // quiet pass the device is dsStopped, and the next slice calls the completion.
  if (currentIndex_ < 0) {
    currentService_ = nullptr;
    currentIndex_ = ServiceCount() - 1;
    if (progress_ && ServiceCount() >= passCount_) {
      ++passCount_;
      progress_ = false;
    } else {
      deviceState_ = dsStopped;
    }
    return true;
  }
  TDeviceService& service = *services_[static_cast<size_t>(currentIndex_)];
  currentService_ = &service;
  switch (service.State()) {
    case ssStopped:
      --currentIndex_;
      currentService_ = nullptr;
      return true;
    case ssStarting:
    case ssStarted:
    case ssStopping:
    // Stop is called for every state except Stopped, including Error and Starting.
    case ssError: {
      progress_ = true;
      bool wait = false;
      service.Stop(wait);
      if (*destroyedFlag_) return false;
      AfterServiceCall(wait, service.State() == ssStopped, -1);
      return true;
    }
    default: throw EError("TDevice.Work: wrong service state");
  }
}

}  // namespace tolvek
