/*
 * Builds a recording as a tree of script objects from an oscilloscope, takes such a tree back into
 * one, and saves or loads the tree through the current storage manager. MakeRecording writes the
 * active settings, the display settings and the values of each channel that is on. ReadRecording
 * merges the file's general settings into the user settings and applies them. It then derives the
 * start time from the wire timing and gives the array entries to the channels that are on.
 * SaveRecording and LoadRecording wrap these two around a storage object named through FileName.
 */
#include "oscilloscope/osci_recording.h"

#include <vector>

#include "oscilloscope/osci_client.h"
#include "oscilloscope/osci_dict.h"
#include "oscilloscope/osci_timing.h"
#include "script/sl_array.h"
#include "script/sl_object.h"
#include "script/storage_manager.h"
#include "script/storage_object.h"

namespace tolvek {

namespace {

std::string FileName(const std::string& name) {
  // Without the prefix a missing directory would make the archive plug-in take the name.
  return name.find("://") != std::string::npos ? name : "file://" + name;
}

// Throws when there is no current storage manager, so saving or loading fails before any object is
// created or read.
TStorageManager& Storage() {
  TStorageManager* storage = TStorageManager::Current();
  if (!storage) throw EError("TOsciClient: no storage manager for recording files");
  return *storage;
}

}  // namespace

TRef<TSLDictionary> MakeRecording(const TOsciClient& scope) {
  TRef<TSLDictionary> recording = MakeRef<TSLDictionary>();
  TRef<TSLDictionary> info = MakeRef<TSLDictionary>();
  info->SetInt64WithName("Version", 1);
  info->SetStrWithName("Type", "Oscilloscope data file");
  recording->SetObjWithName("Info", info.Get());
  TRef<TSLDictionary> general = MakeRef<TSLDictionary>();
  scope.ActiveSettings.WriteTo(*general);
  recording->SetObjWithName("GeneralSettings", general.Get());
  TRef<TSLDictionary> display = MakeRef<TSLDictionary>();
  scope.DisplaySettings.WriteTo(*display);
  recording->SetObjWithName("DisplaySettings", display.Get());
  TRef<TSLArray> channels = MakeRef<TSLArray>();
  for (size_t i = 0; i < scope.Channels.size(); ++i) {
    // Whether a channel is on comes from the active settings while they cover its index, and from
    // the channel's own ChanOn flag beyond that. Entries are appended in channel order, which is
    // the order ReadRecording relies on.
    const bool on = i < scope.ActiveSettings.Channels.size() ? scope.ActiveSettings.Channels[i].ChannelOn : scope.Channels[i].ChanOn;
    if (!on) continue;
    TRef<TSLDictionary> entry = MakeRef<TSLDictionary>();
    scope.Channels[i].WriteTo(*entry);
    channels->Append(entry.Get());
  }
  recording->SetObjWithName("ChanDataArray", channels.Get());
  return recording;
}

void ReadRecording(TSLDictionary& recording, TOsciClient& scope) {
  std::vector<size_t> targets;
  if (recording.Known("GeneralSettings")) {
    TGeneralSettings read;
    read.ReadFrom(*CastObj<TSLDictionary>(recording.GetObjWithName("GeneralSettings")));
    // The oscilloscope keeps its own name: it is saved here and put back after the file's settings
    // are copied in.
    const std::string name = scope.UserSettings.Name;
    TGeneralSettings user = scope.UserSettings;
    user.CopyFrom(read);
    // A file from a drive with more channels still fills the ones this drive has.
    for (size_t i = user.Channels.size(); i < read.Channels.size(); ++i) user.Channels.push_back(read.Channels[i]);
    user.Name = name;
    scope.UserSettings = std::move(user);
    // The targets are the channels the file marks as on, in index order. The k-th array entry goes
    // to the k-th of them.
    for (size_t i = 0; i < read.Channels.size(); ++i)
      if (read.Channels[i].ChannelOn) targets.push_back(i);
  } else {
    // A file without general settings falls back on the channels that are currently on in the user
    // settings.
    for (size_t i = 0; i < scope.UserSettings.Channels.size(); ++i)
      if (scope.UserSettings.Channels[i].ChannelOn) targets.push_back(i);
  }
  if (recording.Known("DisplaySettings"))
    scope.DisplaySettings.ReadFrom(*CastObj<TSLDictionary>(recording.GetObjWithName("DisplaySettings")));
  // ApplySettings runs before the timing is computed, so the timing reads the settings as applied.
  scope.ApplySettings();
  // The file keeps no trigger position of its own: it follows from the settings, as the drive
  // placed it.
  const TWireTiming timing = ComputeWireTiming(scope.ActiveSettings, scope.ActiveSettings.IncrTime);
  // For example, Offset 100 and SamplePeriod 1e-5 s give XStart 0.001 s. When the timing reports
  // an error, XStart keeps its previous value.
  if (timing.Error.empty()) scope.XStart = static_cast<double>(timing.Offset) * timing.SamplePeriod;
  if (recording.Known("ChanDataArray")) {
    TSLArray* array = CastObj<TSLArray>(recording.GetObjWithName("ChanDataArray"));
    // The loop stops at the shorter of the array and the target list, and stops early at a target
    // beyond this oscilloscope's channels.
    for (int32_t k = 0; k < array->GetCount() && static_cast<size_t>(k) < targets.size(); ++k) {
      const size_t channel = targets[static_cast<size_t>(k)];
      if (channel >= scope.Channels.size()) break;
      scope.Channels[channel].ReadFrom(*CastObj<TSLDictionary>(array->GetObjAtIndex(k)));
      scope.Channels[channel].XStart = scope.XStart;
    }
  }
  // Set even when the file has no "ChanDataArray", so the oscilloscope counts as having data after
  // any successful read.
  scope.HasData = true;
  scope.NewData = true;
}

void SaveRecording(const std::string& fileName, const TOsciClient& scope) {
  TRef<TSLDictionary> recording = MakeRecording(scope);
  // The object is created, given the tree, and then saved, in that order.
  TSLStorageObject* object = Storage().CreateObject(FileName(fileName));
  object->SetData(recording.Get());
  object->Save();
}

void LoadRecording(const std::string& fileName, TOsciClient& scope) {
  // The reference holds the storage object while its data is cast and read. A root that is not a
  // dictionary fails in CastObj.
  TRef<TSLStorageObject> object(Storage().GetObject(FileName(fileName)));
  ReadRecording(*CastObj<TSLDictionary>(object->GetData()), scope);
}

}  // namespace tolvek
