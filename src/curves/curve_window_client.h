// How a curve window changes its service's curves: an action is stored as the window's pending
// operation and a turn of the curve service's provider is requested; in the turn the operation
// runs once inside the provider's update bracket (so every window redraws once afterwards), and
// the next step of the turn releases it. An action is ignored while the window is not connected
// or an operation is still pending, so a double click cannot run one twice. A failure of the
// operation is shown through the user-interface port.
//
// Main thread only. The window owns its client; a client that goes while its turn is pending
// withdraws it.
#pragma once

#include <functional>
#include <memory>

#include "comm/service_client.h"

namespace tolvek {

class TServiceProvider;

class TCurveWindowClient {
public:
  TCurveWindowClient();
  ~TCurveWindowClient();
  TCurveWindowClient(const TCurveWindowClient&) = delete;
  TCurveWindowClient& operator=(const TCurveWindowClient&) = delete;

  void Connect(TServiceProvider& provider);
  void Disconnect();
  bool Connected() const { return client_.Connected(); }
  bool Pending() const { return static_cast<bool>(operation_); }

  // Stores `operation` and requests a turn; false (and nothing stored) when not connected or
  // another operation is pending.
  bool Run(std::function<void()> operation);

  // The window's part of the provider's update passes.
  std::function<void()> OnUpdate;

private:
  void Step();

  TServiceClient client_;
  std::function<void()> operation_;
  bool ran_ = false;
};

}  // namespace tolvek
