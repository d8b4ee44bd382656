/*
 * Sets up the storage search directories and plug-ins below the installation directory, finds the
 * user's configuration directory from XDG_CONFIG_HOME or HOME, and decides where a rewritable file
 * lives. When the installation is not writable, the user's copy is seeded from the shipped file
 * the first time it is missing. Filesystem failures are caught in an error code, and the user's
 * path is answered either way.
 */
#include "runtime/installation.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/file_paths.h"
#include "script/archive_storage.h"
#include "script/clipboard_storage.h"
#include "script/file_storage.h"
#include "script/storage_manager.h"

namespace tolvek {

namespace {

std::string DirName(const char* dir) {
  std::string result(dir);
  // Adds a slash only when one is missing: "/home/a" gives "/home/a/", while "/home/a/" stays as
  // it is. Both callers pass a non-empty string.
  if (result.back() != '/') result += '/';
  return result;
}

}  // namespace

void InstallStorage(TStorageManager& storage, const std::string& installDir) {
  for (const char* dir : kInstallationSearchDirectories) storage.AddSearchDirectory(installDir + dir);
  storage.AddPlugin(std::make_unique<TFileStoragePlugin>(storage), true);
  storage.AddPlugin(std::make_unique<TArchiveStoragePlugin>(storage), true);
  storage.AddPlugin(std::make_unique<TClipboardStoragePlugin>(storage), false);
}

std::string UserConfigurationDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid by its own rules and is ignored.
  if (config && *config == '/') return DirName(config) + "tolvek/";
  const char* home = std::getenv("HOME");
  // Example: HOME=/home/a with no usable XDG_CONFIG_HOME gives "/home/a/.config/tolvek/".
  if (home && *home) return DirName(home) + ".config/tolvek/";
  return {};
}

std::string RewritableFileName(const std::string& installDir, const std::string& name, bool installWritable,
                               const std::string& userDir) {
  if (installWritable || userDir.empty()) return installDir + name;
  namespace fs = std::filesystem;
  const std::string userFile = userDir + name;
  std::error_code ec;
  // An existing user file is never overwritten, so the user's settings survive later runs.
  if (!fs::exists(NativePath(userFile), ec)) {
    fs::create_directories(NativePath(userDir), ec);
    const std::string shipped = NativePath(installDir + name);
    if (fs::exists(shipped, ec)) {
      // Copied beside and renamed, so a run that ends during the copy leaves no half file that
      // later runs would take for the user's settings.
      const std::string partial = NativePath(userFile) + ".partial";
      fs::copy_file(shipped, partial, fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::rename(partial, NativePath(userFile), ec);
      // If the copy or the rename fails, the partial file is removed and no user file is made; the
      // user path is still answered.
      if (ec) fs::remove(partial, ec);
    }
  }
  return userFile;
}

std::string RewritableFileName(const std::string& installDir, const std::string& name) {
  // access checks against the real user's permissions, so an ordinary user of a root-owned
  // installation gets the user directory.
  const bool writable = ::access(NativePath(installDir).c_str(), W_OK) == 0;
  return RewritableFileName(installDir, name, writable, UserConfigurationDir());
}

}  // namespace tolvek
