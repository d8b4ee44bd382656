// The late-bound parts of the system for the host script classes.
#include "scripthost/script_host_system.h"

#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// An unset part becomes an EError naming the class, the operation and the part. For example,
// DeviceManager() before SetDeviceManager throws "TScriptHostSystem.DeviceManager: device manager
// not available, the system is not assembled".
template <class T>
T& Required(T* part, const char* className, const char* operation, const char* partName) {
  if (!part)
    throw EError(StrFormat("%s.%s: %s not available, the system is not assembled", className, operation, partName));
  return *part;
}

}  // namespace

// The check runs on every call, so a part withdrawn with nullptr fails again.
TDeviceManager& TScriptHostSystem::DeviceManager() const {
  return Required(devices_, ClassName(), "DeviceManager", "device manager");
}

TTalkServer& TScriptHostSystem::TalkServer() const {
  return Required(server_, ClassName(), "TalkServer", "Talk server");
}

TTalkClient& TScriptHostSystem::TalkClient() const {
  return Required(client_, ClassName(), "TalkClient", "Talk client");
}

TServiceClientPool& TScriptHostSystem::ServiceClientPool() const {
  return Required(pool_, ClassName(), "ServiceClientPool", "service client pool");
}

TCommPortManager& TScriptHostSystem::CommPortManager() const {
  return Required(ports_, ClassName(), "CommPortManager", "comm port manager");
}

}  // namespace tolvek
