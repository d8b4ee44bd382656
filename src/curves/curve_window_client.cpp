// The service client of the curve windows.
#include "curves/curve_window_client.h"

#include "comm/service_provider.h"
#include "platform/user_interface.h"

namespace tolvek {

// Each step of a requested provider turn comes back through OnRequest into Step, while the
// provider's update passes are passed on to the window's OnUpdate when one is set.
TCurveWindowClient::TCurveWindowClient() {
  client_.OnRequest = [this](TServiceClient&) { Step(); };
  client_.OnUpdate = [this](TServiceClient&) {
    if (OnUpdate) OnUpdate();
  };
}

TCurveWindowClient::~TCurveWindowClient() { Disconnect(); }

void TCurveWindowClient::Connect(TServiceProvider& provider) {
  if (client_.Connected()) Disconnect();
  client_.Connect(provider);
}

void TCurveWindowClient::Disconnect() {
  operation_ = nullptr;
  ran_ = false;
  client_.Disconnect();
}

bool TCurveWindowClient::Run(std::function<void()> operation) {
  if (!client_.Connected() || operation_ || !operation) return false;
  operation_ = std::move(operation);
  ran_ = false;
  client_.Request();
  return true;
}

// The first step of a turn runs the stored operation and keeps the turn, and the next step clears
// it and releases, so one Run runs its operation once. A step with nothing stored only releases.
void TCurveWindowClient::Step() {
  if (!operation_) {
    client_.Release();
    return;
  }
  if (ran_) {
    operation_ = nullptr;
    ran_ = false;
    client_.Release();
    return;
  }
  ran_ = true;
  TServiceProvider& provider = *client_.Provider();
  provider.BeginUpdate();
  // A std::exception from the operation is shown to the user, and EndOfUpdate still closes the
  // bracket that BeginUpdate opened.
  try {
    operation_();
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
  provider.EndOfUpdate();
}

}  // namespace tolvek
