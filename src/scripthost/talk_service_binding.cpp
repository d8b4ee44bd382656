// Talk services borrowed by script objects.
#include "scripthost/talk_service_binding.h"

#include "comm/talk_link.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/device_service.h"
#include "platform/error.h"

namespace tolvek {

// Binding a local candidate first means that any failure, from the manager or from the cast,
// leaves the current binding untouched.
void TTalkServiceBinding::Bind(TDeviceManager& devices, const std::string& deviceName) {
  TServiceBinding candidate;
  auto* link = dynamic_cast<TTalkLink*>(&candidate.Bind(devices, deviceName, "TalkService"));
  if (!link) throw EInvalidCast();
  // Both fields are replaced together, only once the cast has succeeded.
  service_ = candidate;
  link_ = link;
}

TTalkLink& TTalkServiceBinding::Get(const char* owner, const char* operation) const {
  // Called only for its check, which throws once the device or its service is gone; the cached
  // link is returned after that.
  service_.Get(owner, operation);
  return *link_;
}

}  // namespace tolvek
