// Services borrowed by script objects.
#include "scripthost/service_binding.h"

#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/device_service.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

TDeviceService& TServiceBinding::Bind(TDeviceManager& devices, const std::string& deviceName,
                                      const std::string& serviceName) {
  TDevice& device = devices.GetDevice(deviceName);
  TDeviceService& service = device.GetService(serviceName);
  device_.Bind(devices, device);
  serviceName_ = serviceName;
  service_ = &service;
  return service;
}

void TServiceBinding::Unbind() {
  device_.Unbind();
  serviceName_.clear();
  service_ = nullptr;
}

TDeviceService& TServiceBinding::Get(const char* owner, const char* operation) const {
  // The remembered service is compared, never followed, until the device shows that it still
  // has that very service.
  const bool alive = service_ && device_.Alive() && [&] {
    TDevice& device = device_.Get(owner, operation);
    return device.HasService(serviceName_) && &device.GetService(serviceName_) == service_;
  }();
  if (!alive) throw EError(StrFormat("%s.%s: device '%s' was deleted", owner, operation, device_.Name()));
  return *service_;
}

}  // namespace tolvek
