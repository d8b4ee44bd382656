// The parameter view's client: its turns, jobs and edit history.
#include "parameters/parameter_client.h"

#include "devices/unit_manager.h"
#include "parameters/bool_parameters.h"
#include "parameters/parameter.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "parameters/parameter_tree_data.h"
#include "platform/user_interface.h"

namespace tolvek {

TParameterClient::TParameterClient() {
  // OnRequest runs Step in each turn the provider grants. OnNotify only continues the client while
  // a job runs, so a notice that comes between jobs does not wake it.
  OnRequest = [this](TServiceClient& client) { Step(client); };
  OnNotify = [this](TServiceClient& client, TDeviceService*) {
    if (step_ != jsNone) client.Continue();
  };
  OnUpdate = [this](TServiceClient& client) { Updated(client); };
}

void TParameterClient::CopySettings(const TParameterManager& manager) {
  ShowDetails = manager.ShowDetails;
  for (int i = 0; i < kColumnCount; ++i) ColumnWidths[i] = manager.ColumnWidths[i];
}

void TParameterClient::Attach(TParameterService& service) {
  service_ = &service;
  Connect(service.Provider());
  RequestRefresh();
}

void TParameterClient::Detach() {
  work_ = 0;
  queue_.clear();
  step_ = jsNone;
  Disconnect();
  service_ = nullptr;
}

void TParameterClient::Ask(uint8_t work) {
  // The work bits are ORed together, so asking for the same work twice before a turn gives one
  // job. A turn is asked for only when the client is attached and no request is already pending.
  work_ |= work;
  if (service_ && !TServiceItem::Pending()) Request();
}

bool TParameterClient::Enqueue(TModify modify) {
  if (!service_) return false;
  queue_.push_back(std::move(modify));
  if (!TServiceItem::Pending()) Request();
  return true;
}

bool TParameterClient::RequestModify(TParameter& node, const std::string& text, uint8_t unitSystem) {
  // Only one modify may wait or run at a time. A second one, or one for a node the user may not
  // write, is refused and nothing is queued.
  if (!queue_.empty() || step_ == jsModifying || !node.Writable()) return false;
  return Enqueue({node.Name(), text, unitSystem, TOrigin::Edit, {}});
}

bool TParameterClient::Undo() {
  if (undo_.empty()) return false;
  // The edit leaves the history now. EndModify puts it on redo_ if the drive took the value, and
  // back on undo_ if it did not.
  TParameterEdit edit = undo_.back();
  undo_.pop_back();
  return Enqueue({edit.Name, edit.Before, usSI, TOrigin::Undo, edit});
}

bool TParameterClient::Redo() {
  if (redo_.empty()) return false;
  TParameterEdit edit = redo_.back();
  redo_.pop_back();
  return Enqueue({edit.Name, edit.After, usSI, TOrigin::Redo, edit});
}

void TParameterClient::NoteFirstValue(TParameter& node) {
  // Only the first valid sighting counts. If SiValueText raises, nothing is stored, so a later
  // call can try again.
  if (!node.IsValid() || firstValues_.count(node.Name())) return;
  try {
    firstValues_[node.Name()] = SiValueText(node);
  } catch (const std::exception&) {
  }
}

bool TParameterClient::Revert(TParameter& node) {
  auto first = firstValues_.find(node.Name());
  if (first == firstValues_.end() || !node.Writable()) return false;
  // A valid node that already shows its first value needs no job. A node that is not valid is
  // reverted anyway.
  if (node.IsValid() && SiValueText(node) == first->second) return false;
  return Enqueue({node.Name(), first->second, usSI, TOrigin::Edit, {}});
}

int TParameterClient::RevertAll() {
  if (!RowNodes) return 0;
  int count = 0;
  for (TParameter* node : RowNodes())
    if (node && Revert(*node)) ++count;
  return count;
}

// Steps are taken in this order: finish the running job, rebuild the list, update the shown rows,
// start the next modify, and otherwise give the turn back.
void TParameterClient::Step(TServiceClient& client) {
  if (step_ != jsNone) {
    // The job ended: the views of this service redraw in the next update pass.
    const TJobStep ended = step_;
    step_ = jsNone;
    client.UpdateRequest();
    if (ended == jsModifying) EndModify();
    // A read the drive did not answer changes no value, so no update pass would tell the view
    // that the rows are still not valid; it looks itself and may ask again.
    else if (OnRefreshValues) OnRefreshValues();
    return;
  }
  if (work_ & pwRefresh) {
    work_ &= ~pwRefresh;
    if (OnRebuildList) OnRebuildList();
    return;
  }
  if (work_ & pwUpdate) {
    work_ &= ~pwUpdate;
    // Only the shown rows that are not valid are queued. kStartWait bounds the wait for the job,
    // which ends in a later call of Step.
    service_->PrepareUpdate(client);
    if (RowNodes)
      for (TParameter* node : RowNodes())
        if (node && !node->IsValid()) node->RequestUpdate(client);
    step_ = jsUpdating;
    client.Wait(TParameterService::kStartWait);
    service_->ExecuteUpdate(client);
    return;
  }
  if (!queue_.empty()) {
    StartModify(client);
    return;
  }
  client.Release();
}

void TParameterClient::StartModify(TServiceClient& client) {
  // sent_ stays false until RequestModify succeeds. After a parse or range error, ExecuteModify
  // still runs, so the job ends through Step, but EndModify records nothing.
  current_ = std::move(queue_.front());
  queue_.erase(queue_.begin());
  sent_ = false;
  before_.clear();
  step_ = jsModifying;
  client.Wait(TParameterService::kStartWait);
  service_->PrepareModify(client);
  if (TParameter* node = service_->FindParameter(current_.Name)) {
    try {
      NoteFirstValue(*node);
      if (node->IsValid()) before_ = SiValueText(*node);
      // An empty text on a boolean node toggles its value. GetBoolValue raises on a node that is
      // not valid, and that error is shown like a parse error.
      if (current_.Text.empty() && dynamic_cast<TGenericBoolParameter*>(node))
        node->SetBoolValue(!node->GetBoolValue());
      else
        node->SetValueText(current_.Text, current_.UnitSystem);
      node->RequestModify(client);
      sent_ = true;
    } catch (const std::exception& failure) {
      UserInterface().ShowMessage(failure.what(), TMsgDlgType::mtError);
    }
  }
  service_->ExecuteModify(client);
}

void TParameterClient::EndModify() {
  TParameter* node = service_ ? service_->FindParameter(current_.Name) : nullptr;
  // The drive took the value only if the modify was sent and the node is valid after the job.
  const bool taken = sent_ && node && node->IsValid();
  const std::string after = taken ? SiValueText(*node) : std::string();
  switch (current_.Origin) {
    case TOrigin::Edit:
      // For example, before "10 V" and after "12 V" pushes that edit and clears redo. If the value
      // is unchanged, nothing is recorded.
      if (taken && after != before_) {
        undo_.push_back({current_.Name, before_, after});
        redo_.clear();
      }
      break;
    case TOrigin::Undo:
      (taken ? redo_ : undo_).push_back(current_.Edit);
      break;
    case TOrigin::Redo:
      (taken ? undo_ : redo_).push_back(current_.Edit);
      break;
  }
  if (OnModified) OnModified();
}

void TParameterClient::Updated(TServiceClient&) {
  if (!service_) return;
  // Loaded trees or changed visibility rebuild the whole list. A change of values alone only
  // refreshes the values.
  if (service_->TreesLoaded() || service_->VisibilityChanged()) RequestRefresh();
  else if (service_->ValuesChanged() && OnRefreshValues) OnRefreshValues();
}

}  // namespace tolvek
