// The profile service core.
#include "curves/profile_service.h"

#include "curves/curve_view_kinds.h"
#include "devices/model_item.h"
#include "devices/model_manager.h"
#include "devices/module_service.h"
#include "devices/view_factory_registry.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_dictionary.h"

namespace tolvek {

TProfile::TProfile() : TEloDataObject(27, 18, 1) {}
TProfile::~TProfile() = default;

std::string TProfile::GetTypeName() const { throw EError(StrFormat("%s.GetTypeName: abstract", ClassName())); }

void TProfile::WriteData(TSLDictionary&) const { throw EError(StrFormat("%s.WriteData: abstract", ClassName())); }

// Caption and visibility default to empty and hidden when the profile is null or lacks the key.
// The item is attached to the device's tree inside one model update.
TProfileService::TProfileService(TDevice& device, TSLDictionary* profile)
    : TDeviceService(device, profile), provider_(this) {
  treeItem_ = &device.TreeItem().Model().NewItem<TModelItem>(this);
  std::string caption;
  bool visible = false;
  if (profile && profile->Known("Caption")) caption = profile->GetStrWithName("Caption");
  if (profile && profile->Known("Visible")) visible = profile->GetBoolWithName("Visible");
  {
    TModelUpdate update(treeItem_->Model());
    treeItem_->SetCaption(caption);
    treeItem_->SetImageIndex(kTreeImage);
    treeItem_->SetShown(visible);
    treeItem_->SetViewFactory(ViewFactories().Find(kProfileListViewKind));
    device.TreeItem().AddChild(*treeItem_);
  }
  // The worker has no jobs; it lowers its signal and waits forever. It only exists so the service
  // owns a running task.
  task_ = std::make_unique<TMxTask>();
  // The worker has nothing to do yet but wait for its signal.
  task_->OnExecute = [this](TMxTask& task) {
    signal_.SetSignal(false);
    task.WaitFor(signal_, kMxInfinite);
  };
  task_->Start();
}

// The worker is stopped first. The profiles are dropped inside a model update before the service's
// own tree item is released.
TProfileService::~TProfileService() {
  task_.reset();
  TModelUpdate update(treeItem_->Model());
  profiles_.clear();
  treeItem_->ReleaseItem();
}

// From Stopped it checks both partners and enters Starting. After that, each call only reaches
// Started once the module and drive services are both Started. `wait` is never set, so the device
// moves on and retries a still-Starting service on its next pass.
void TProfileService::Start(bool&) {
  if (State() == ssStopped) {
    if (!Device().HasService("ModuleService")) {
      DebugError("couldn't start profile service: module service does not exist");
      return SetState(ssError);
    }
    if (!Device().HasService("DriveService")) {
      DebugError("couldn't start profile service: drive service does not exist");
      return SetState(ssError);
    }
    module_ = &Partner<TModuleService>("ModuleService");
    SetState(ssStarting);
  }
  if (State() != ssStarting) return;
  if (module_->State() != ssStarted || Device().GetService("DriveService").State() != ssStarted) return;
  // Stop removes the item from the device's tree, so a restart puts it back here.
  if (treeItem_->Parent() == nullptr) {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().AddChild(*treeItem_);
  }
  SetState(ssStarted);
}

// Only a started service leaves anything to undo. In any other state the call returns and the
// state is unchanged.
void TProfileService::Stop(bool&) {
  if (State() != ssStarted) return;
  {
    TModelUpdate update(treeItem_->Model());
    Device().TreeItem().RemoveChild(*treeItem_);
  }
  SetState(ssStopped);
}

TProfile& TProfileService::ProfileAt(int index) const {
  if (index < 0 || index >= ProfileCount()) throw EError(StrFormat("%s.ProfileAt: index out of bounds.", ClassName()));
  return *profiles_[static_cast<size_t>(index)];
}

// The name is used as given, with no uniqueness check. The tree item is attached and given the
// edit view before the profile joins the list, and all of this happens inside one provider update.
TProfile& TProfileService::AddProfile(const std::string& name) {
  auto profile = std::make_unique<TProfile>();
  profile->SetName(name);
  TProfile& added = *profile;
  provider_.BeginUpdate();
  {
    TModelUpdate update(treeItem_->Model());
    treeItem_->AddChild(added.MakeTreeItem(treeItem_->Model()));
    added.TreeItem()->SetViewFactory(ViewFactories().Find(kProfileEditViewKind));
    profiles_.push_back(std::move(profile));
  }
  provider_.EndOfUpdate();
  return added;
}

}  // namespace tolvek
