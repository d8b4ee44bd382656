// Recording files (".qvo"): an oscilloscope's active settings, display settings and the values
// of each channel that is on, in the script-object text format, written and read through the
// storage manager.
//
// Reading gives the k-th "ChanDataArray" entry to the k-th channel that is on in the file's own
// "GeneralSettings" (the writer's order); surplus entries are ignored. A value that does not
// turn back into a raw sample, and any malformed part, fails with its error: the caller shows
// it. "Info" is not checked.
#pragma once

#include <string>

#include "script/ref_obj.h"
#include "script/sl_dictionary.h"

namespace tolvek {

class TOsciClient;

// {"Info", "GeneralSettings" (the active settings), "DisplaySettings", "ChanDataArray"}.
TRef<TSLDictionary> MakeRecording(const TOsciClient& scope);

// Takes a recording into `scope`: its settings when present (then ApplySettings), then the
// channels' values; the oscilloscope then has data.
void ReadRecording(TSLDictionary& recording, TOsciClient& scope);

// The file forms; a plain name is a file.
void SaveRecording(const std::string& fileName, const TOsciClient& scope);
void LoadRecording(const std::string& fileName, TOsciClient& scope);

}  // namespace tolvek
