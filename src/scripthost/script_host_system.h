// The parts of the assembled system that the host script classes reach: the device manager,
// the Talk server, the Talk client, the service client pool and the comm port manager. The classes are announced before the assembly makes
// these parts, so they hold this holder and look the parts up when a script uses them.
#pragma once

#include "scripthost/event_dispatcher.h"

namespace tolvek {

class TCommPortManager;
class TDeviceManager;
class TServiceClientPool;
class TTalkClient;
class TTalkServer;

class TScriptHostSystem {
public:
  const char* ClassName() const { return "TScriptHostSystem"; }

  // Borrowed; nullptr withdraws a part again (before the program frees it).
  void SetDeviceManager(TDeviceManager* devices) { devices_ = devices; }
  void SetTalkServer(TTalkServer* server) { server_ = server; }
  void SetTalkClient(TTalkClient* client) { client_ = client; }
  void SetServiceClientPool(TServiceClientPool* pool) { pool_ = pool; }
  void SetCommPortManager(TCommPortManager* ports) { ports_ = ports; }

  // Each part, or "%s.<Part>: <part> not available, the system is not assembled" when unset.
  TDeviceManager& DeviceManager() const;
  TTalkServer& TalkServer() const;
  TTalkClient& TalkClient() const;
  TServiceClientPool& ServiceClientPool() const;
  TCommPortManager& CommPortManager() const;
  // The process's event dispatcher, there from the start.
  TEventDispatcher& EventDispatcher() { return events_; }

private:
  TDeviceManager* devices_ = nullptr;
  TTalkServer* server_ = nullptr;
  TTalkClient* client_ = nullptr;
  TServiceClientPool* pool_ = nullptr;
  TCommPortManager* ports_ = nullptr;
  TEventDispatcher events_;
};

}  // namespace tolvek
