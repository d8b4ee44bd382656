// Fuzz target for recording files (".qvo"): decodes arbitrary bytes, reads the general and
// display settings and every channel's values as a recording is read, and checks that what was
// read writes and reads back the same. Only the system's own failures may come out.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "break_cycles.h"
#include "oscilloscope/chan_data.h"
#include "oscilloscope/osci_csv.h"
#include "oscilloscope/osci_display_settings.h"
#include "oscilloscope/osci_settings.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"

namespace {

using namespace tolvek;

void ReadRecording(TSLObject* root) {
  auto* recording = dynamic_cast<TSLDictionary*>(root);
  if (!recording) return;
  TGeneralSettings settings;
  TDisplaySettings display;
  try {
    if (recording->Known("GeneralSettings")) settings.ReadFrom(*CastObj<TSLDictionary>(recording->GetObjWithName("GeneralSettings")));
    if (recording->Known("DisplaySettings")) display.ReadFrom(*CastObj<TSLDictionary>(recording->GetObjWithName("DisplaySettings")));
  } catch (const EError&) {
    return;
  }
  // What was read writes and reads back the same.
  TRef<TSLDictionary> written = MakeRef<TSLDictionary>();
  settings.WriteTo(*written);
  TGeneralSettings again;
  again.ReadFrom(*written);
  if (again.NrOfSamples != settings.NrOfSamples || again.ChannelCount() != settings.ChannelCount() ||
      again.TriggerCount() != settings.TriggerCount() || again.TrigCond != settings.TrigCond)
    std::abort();
  if (settings.NrOfSamples > 4096) settings.NrOfSamples = 4096;

  std::vector<TChanData> channels(settings.Channels.size());
  for (size_t i = 0; i < channels.size(); ++i) {
    channels[i].ChanOn = settings.Channels[i].ChannelOn;
    channels[i].VarType = settings.Channels[i].VarType;
    channels[i].Scale = settings.Channels[i].VarScale;
    channels[i].Offset = settings.Channels[i].VarOffset;
    channels[i].BitMask = int64_t{1} << (settings.Channels[i].BitValue & 31);
  }
  if (recording->Known("ChanDataArray")) {
    auto* array = dynamic_cast<TSLArray*>(recording->GetObjWithName("ChanDataArray"));
    if (!array) return;
    for (int32_t k = 0; k < array->GetCount() && static_cast<size_t>(k) < channels.size(); ++k) {
      try {
        channels[static_cast<size_t>(k)].ReadFrom(*CastObj<TSLDictionary>(array->GetObjAtIndex(k)));
      } catch (const EError&) {
      }
    }
  }
  (void)ExportCsv(settings, channels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSLObjectText* codec = new TSLObjectText();
  TRef<TSLObject> root;
  try {
    root = codec->StrToObj(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EError&) {
    TRefObjManager::Instance().ReleasePool();
    return 0;
  }
  if (root) {
    ReadRecording(root.Get());
    fuzz::BreakCycles(root.Get());
  }
  TRefObjManager::Instance().ReleasePool();
  return 0;
}
