// The Talk interface factory: makes Talk interfaces for devices named by host code. The
// program registers one in the object registry as "TalkInterfaceFactory".
#pragma once

#include <string>

#include "scripthost/talk_interface.h"

namespace tolvek {

class TScriptHostSystem;

class TTalkInterfaceFactoryImplementation {
public:
  // The device manager and the Talk client are taken from `system` when an interface is made.
  explicit TTalkInterfaceFactoryImplementation(TScriptHostSystem& system) : system_(system) {}

  const char* ClassName() const { return "TTalkInterfaceFactoryImplementation"; }

  // A new interface on the "TalkService" of the device `deviceName`, owned by the caller until
  // FreeInterface; the failures of the interface's construction pass on.
  TTalkInterfaceImplementation* CreateInterface(const std::string& deviceName);
  // Frees an interface made by CreateInterface (nullptr is ignored).
  void FreeInterface(TTalkInterfaceImplementation* talkInterface);

private:
  TScriptHostSystem& system_;
};

}  // namespace tolvek
