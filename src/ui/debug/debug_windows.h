// The windows of the debug menu ("&Debug Window", "&Info Window", "&Comm Window", "&Script task
// manager", "&Loader Demo"), made once and hidden by the view host when the main window enters them.
#pragma once

#include <string>

namespace tolvek {

class TMainForm;
class THostedWindow;

// The debug window of that menu caption, not shown yet and owned by the caller; nullptr for a
// caption this build has no window for.
THostedWindow* NewDebugWindow(const std::string& caption, TMainForm& form);

}  // namespace tolvek
