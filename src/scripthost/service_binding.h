// A service of a device, borrowed by a script object. The device (and with it the service) may
// be deleted while the object lives on in a script, so the binding asks through the device
// binding whether the very service is still there before it hands it out.
#pragma once

#include <string>

#include "scripthost/device_binding.h"

namespace tolvek {

class TDeviceManager;
class TDeviceService;

class TServiceBinding {
public:
  // Binds to the service `serviceName` of the device `deviceName`; the device manager's and
  // the device's failures pass on and leave the binding as it was.
  TDeviceService& Bind(TDeviceManager& devices, const std::string& deviceName, const std::string& serviceName);
  void Unbind();
  bool IsBound() const { return service_ != nullptr; }
  // The service; "%s.%s: device '%s' was deleted" (owner, operation, device name) once the
  // device or its service is gone.
  TDeviceService& Get(const char* owner, const char* operation) const;
  const std::string& DeviceName() const { return device_.Name(); }

private:
  TDeviceBinding device_;
  std::string serviceName_;
  TDeviceService* service_ = nullptr;
};

}  // namespace tolvek
