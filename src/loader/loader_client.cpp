// The loader client's checks; the work is the service's.
#include "loader/loader_client.h"

#include "loader/loader_service.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

TLoaderClient::~TLoaderClient() {
  // The service is told to drop this client, so it keeps no pointer to a destroyed client.
  if (service_) service_->ForgetClient(*this);
}

void TLoaderClient::Connect(TLoaderService& service) {
  if (service_) throw EError(StrFormat("%s.Connect: already connected", ClassName()));
  service.ClientAction(*this, TLoaderService::caConnect);
  // service_ is set only after the service has accepted the connection, so a throwing service
  // leaves the client unconnected.
  service_ = &service;
}

void TLoaderClient::Disconnect() {
  if (!service_) return;
  service_->ClientAction(*this, TLoaderService::caDisconnect);
  service_ = nullptr;
}

void TLoaderClient::Execute(TCallback callback) {
  if (!service_) throw EError(StrFormat("%s.%s: not connected to loader service", ClassName(), "Execute"));
  service_->ClientAction(*this, TLoaderService::caExecute);
  // The callback is stored only after the service has accepted the request; if it throws, the
  // earlier callback stays.
  onLoaderCallback_ = std::move(callback);
}

void TLoaderClient::SetClientState(TLoaderService& by, uint8_t state) {
  // While not connected, any service is accepted. This is what lets a service set the state during
  // Connect, before service_ is assigned.
  if (service_ && service_ != &by) throw EError(StrFormat("%s.SetClientState: not its service", ClassName()));
  state_ = state;
}

void TLoaderClient::CheckCommand(const char* operation) {
  // A command needs the client to be current and inside a callback, with no command given yet in
  // it.
  if (state_ != csCurrent || !inCallback_)
    throw EError(StrFormat("%s.%s: command is only allowed in callback method", ClassName(), operation));
  if (command_ != lcNone)
    throw EError(StrFormat("%s.%s: only one command allowed in callback method", ClassName(), operation));
}

void TLoaderClient::CheckCurrent(const char* operation) const {
  if (state_ != csCurrent || !service_) throw EError(StrFormat("%s.%s: not current client", ClassName(), operation));
}

void TLoaderClient::SetData(uint32_t address, void* data, bool last, uint32_t count) {
  CheckCommand("SetData");
  // This only records the command and its arguments; nothing is sent from here.
  command_ = lcSetData;
  address_ = address;
  data_ = data;
  last_ = last;
  count_ = count;
}

void TLoaderClient::Finish() {
  CheckCommand("Finish");
  command_ = lcFinish;
}

void TLoaderClient::Abort() {
  CheckCommand("Abort");
  command_ = lcAbort;
}

void TLoaderClient::SetPlugin(const std::string& name) {
  CheckCurrent("SetPlugin");
  service_->ClientAction(*this, TLoaderService::caSetPlugin, name);
}

void TLoaderClient::SetActionText(const std::string& text) {
  CheckCurrent("SetActionText");
  actionText_ = text;
  service_->ClientAction(*this, TLoaderService::caActionText, text);
}

void TLoaderClient::SetProgress(int percent) {
  CheckCurrent("SetProgress");
  // For example, 150 becomes 100 and -5 becomes 0.
  progress_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  service_->ClientAction(*this, TLoaderService::caProgress, {}, progress_);
}

void TLoaderClient::AddLogText(const std::string& text) {
  CheckCurrent("AddLogText");
  service_->ClientAction(*this, TLoaderService::caLogText, text);
}

}  // namespace tolvek
