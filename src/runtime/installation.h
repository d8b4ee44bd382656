// Where the installation's files are found: the storage manager's search directories and
// plug-ins, set up before any configuration or script is read; and where the files the program
// rewrites (the view configuration, saved settings) go when the installation is read-only, as a
// packaged installation under /usr is to everyone but root.
#pragma once

#include <array>
#include <string>

namespace tolvek {

class TStorageManager;

// The search directories below the installation directory, in search order.
inline constexpr std::array<const char*, 8> kInstallationSearchDirectories = {
    "Archives\\",  "Packages\\", "PackInst\\", "Packages\\ZezovOreduro\\",
    "UnitService\\", "ParTrees\\", "Firmware\\", "Actuators\\"};

// Adds the installation's search directories (each prefixed with `installDir`) and the storage
// plug-ins: file (searched), archive (searched), clipboard (by prefix only).
void InstallStorage(TStorageManager& storage, const std::string& installDir);

// The user's own directory for rewritten files, with a trailing "/": $XDG_CONFIG_HOME/tolvek/,
// else $HOME/.config/tolvek/; empty when neither variable is set.
std::string UserConfigurationDir();

// Where the rewritable file `name` lives: `installDir` + `name` when the installation
// directory is writable (`installWritable`), else in `userDir`. A user copy that does not exist
// yet starts as a copy of the installation's file, so the first run reads the shipped
// settings and later runs read the user's. Without a user directory the installation's name is
// answered (the save then fails with the storage's own text and the user is told).
std::string RewritableFileName(const std::string& installDir, const std::string& name, bool installWritable,
                               const std::string& userDir);
// The same for the running program: the installation's writability as this user sees it.
std::string RewritableFileName(const std::string& installDir, const std::string& name);

}  // namespace tolvek
