/*
 * Names the main configuration entry from the command line, then loads the main and view
 * registries in order, keeping the sections the program uses. The first failure stops the reading
 * and passes on as thrown.
 */
#include "runtime/startup_configuration.h"

#include "platform/file_paths.h"
#include "runtime/installation.h"
#include "script/storage_manager.h"

namespace tolvek {

std::string MainConfigurationName(const TCommandLine& commandLine) {
  std::string fileName = commandLine.HasSwitch("INIFile") ? commandLine.SwitchValue("INIFile")
                                                          : std::string("Halvic.ini");
  return "archive://Archives\\Config\\" + fileName;
}

void ReadStartupConfiguration(TStorageManager& storage, const TCommandLine& commandLine,
                              const std::string& installDir, TStartupConfiguration& config) {
  config.InstallDir = installDir;
  config.StartDir = CurrentDir();
  config.ProgramRegistry.LoadFromStorage(storage, MainConfigurationName(commandLine));
  config.ViewInfo = config.ProgramRegistry.GetDirKey("ViewInfo");
  config.AutoLogin = config.ProgramRegistry.GetDirKey("AUTOLOGIN");
  // ViewConfig.ini resolves to the user's directory when the installation is read-only, so the
  // shipped file is copied there first.
  config.ViewRegistry.LoadFromStorage(storage, RewritableFileName(installDir, "ViewConfig.ini"));
  config.ViewConfig = config.ViewRegistry.GetDirKey("ViewConfig");
}

}  // namespace tolvek
