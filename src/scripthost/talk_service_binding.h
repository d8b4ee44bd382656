// The Talk service of a device, borrowed by a script object that sends Talk requests through
// it (see TServiceBinding for what happens when the device goes).
#pragma once

#include <string>

#include "scripthost/service_binding.h"

namespace tolvek {

class TDeviceManager;
class TTalkLink;

class TTalkServiceBinding {
public:
  // Binds to the "TalkService" of the device `deviceName`: the device manager's failures pass
  // on, a service that cannot carry Talk requests is the invalid cast.
  void Bind(TDeviceManager& devices, const std::string& deviceName);
  // The service; "%s.%s: device '%s' was deleted" (owner, operation, device name) once the
  // device or its service is gone.
  TTalkLink& Get(const char* owner, const char* operation) const;
  const std::string& DeviceName() const { return service_.DeviceName(); }

private:
  TServiceBinding service_;
  TTalkLink* link_ = nullptr;
};

}  // namespace tolvek
