// Device bindings of script objects.
#include "scripthost/device_binding.h"

#include "devices/device.h"
#include "devices/device_manager.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

void TDeviceBinding::Bind(TDeviceManager& manager, TDevice& device) {
  manager_ = &manager;
  device_ = &device;
  name_ = device.Name();
}

void TDeviceBinding::Unbind() {
  manager_ = nullptr;
  device_ = nullptr;
  name_.clear();
}

bool TDeviceBinding::Alive() const {
  // Only the name is asked: the remembered pointer is compared, never followed, until the
  // manager has shown that it still lists that very device.
  return device_ && manager_->DeviceExists(name_) && &manager_->GetDevice(name_) == device_;
}

TDevice& TDeviceBinding::Get(const char* owner, const char* operation) const {
  if (!Alive()) throw EError(StrFormat("%s.%s: device '%s' was deleted", owner, operation, name_));
  return *device_;
}

}  // namespace tolvek
