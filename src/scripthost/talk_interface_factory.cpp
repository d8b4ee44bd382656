// The Talk interface factory.
#include "scripthost/talk_interface_factory.h"

#include "scripthost/script_host_system.h"

namespace tolvek {

// The interface gets the system's Talk client and device manager; construction failures throw
// before anything is returned.
TTalkInterfaceImplementation* TTalkInterfaceFactoryImplementation::CreateInterface(const std::string& deviceName) {
  TDeviceManager& devices = system_.DeviceManager();
  return new TTalkInterfaceImplementation(system_.TalkClient(), devices, deviceName);
}

void TTalkInterfaceFactoryImplementation::FreeInterface(TTalkInterfaceImplementation* talkInterface) {
  // Deleting null does nothing; the destructor takes care of returning the actor.
  delete talkInterface;
}

}  // namespace tolvek
