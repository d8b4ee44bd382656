// The script classes of the program, announced once at start-up in their fixed order.
#pragma once

namespace tolvek {

class TScriptHostSystem;
class TStorageManager;

// Announces every script class of the program in `storage`, in table order; the host classes
// reach the system's parts through `system` once the program has set them. A name already
// announced fails with the storage manager's text, and the classes after it stay unannounced.
void AnnounceScriptClasses(TStorageManager& storage, TScriptHostSystem& system);

}  // namespace tolvek
