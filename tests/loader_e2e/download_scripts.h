// The scripts the download tests run in the program: the download of one file through the
// installation's download script, as the status service runs it, and a look at the drive
// after a new login.
#pragma once

#include <string>

namespace tolvek::testing {

// Waits for "Box1" to be logged in and its services started.
inline const char* const kWaitForBox1 = R"(
  Create:Device /d exch def
  Create:Timer /t exch def
  30000 t.Start
  [B
    d.GetDeviceCount 0 gt [B
      'Box1' d.AssignDevice
      /status 'DeviceStatus' d.GetDeviceVar def
      status 'Started' eq [B exitloop ] if
      status 'Error' eq [B 'Box1 could not log in' raisese ] if
    ] if
    t.IsExpired [B 'Box1 did not log in within 30 s' raisese ] if
    100 wait
  ] loop
)";

// Runs PackInst\Load.sct for `file` on Box1.
inline std::string DownloadScript(const std::string& file) {
  return std::string("[B\n") + kWaitForBox1 + "  /DeviceName 'Box1' def\n  '" + file +
         "' 'PackInst\\Load.sct' loadobj exec\n]\n";
}

// Logs "modules: " and the module list the module service read at login, then "program:
// running" or "program: stopped": flash work in the tests' own sector is refused with 0x15 only
// while the program runs.
inline std::string DriveStateScript() {
  return std::string("[B\n") + kWaitForBox1 + R"(
  'modules: ' 'ModuleService' 'ModuleNames' d.GetServiceVar add log
  'Box1' Create:TalkInterface /talk exch def
  $820000 talk.EraseFlash
  /r talk.GetResult def
  r 21 eq [B 'program: running' log ] if
  r 0 eq [B 'program: stopped' log ] if
  r 21 ne r 0 ne and [B 'program: erase answered ' r cvs add log ] if
]
)";
}

}  // namespace tolvek::testing
