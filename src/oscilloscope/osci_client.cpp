/*
 * Runs one oscilloscope's life with its service. Connect registers with the service and sizes both
 * settings and the channel data to the drive's counts. RefreshFromVariables copies each named
 * variable's address, scaling and type into the settings. ApplySettings turns UserSettings into
 * ActiveSettings with a whole sample divider and hands each channel its scaling and sample period.
 * Start posts a request and clears the data flags; Abort defers to the service while this
 * oscilloscope is being served and otherwise withdraws a waiting request itself. Run outcomes go
 * to OnRunEvent first and then to each watcher, in the increasing order of their tokens.
 */
#include "oscilloscope/osci_client.h"

#include <cmath>

#include "oscilloscope/osci_service.h"
#include "oscilloscope/osci_timing.h"
#include "variables/var_item.h"

namespace tolvek {

namespace {

// Copies a variable's address, scaling, unit, type, bit address and data size into an entry; T
// only needs fields of these names, so channel and trigger settings share it.
template <class T>
void Refresh(T& entry, const TVarItem& var) {
  entry.VarRamAddr = var.Address;
  entry.VarScale = var.Scale;
  entry.VarOffset = var.Offset;
  entry.VarUnit = var.UnitStr;
  entry.VarType = var.TypeNumber();
  entry.BitValue = var.BitAddress;
  entry.VarSize = static_cast<int32_t>(var.GetData().size());
}

}  // namespace

TOsciClient::TOsciClient(TOsciService& service, std::string name) : service_(service), name_(std::move(name)) {}

TOsciClient::~TOsciClient() = default;

void TOsciClient::RunEvent(int code) {
  if (OnRunEvent) OnRunEvent(code);
  // A copy of the tokens: a watcher may remove itself or another while it is told.
  std::vector<int> tokens;
  for (const auto& entry : runWatchers_) tokens.push_back(entry.first);
  for (int token : tokens) {
    auto found = runWatchers_.find(token);
    if (found == runWatchers_.end()) continue;
    // The watcher is copied before the call so that erasing its own entry during the call does not
    // destroy the function being run.
    std::function<void(int)> watcher = found->second;
    watcher(code);
  }
}

int TOsciClient::AddRunWatcher(std::function<void(int code)> watcher) {
  // Tokens start at 1 and only grow, so a removed token is not handed out again.
  runWatchers_.emplace(++nextWatcher_, std::move(watcher));
  return nextWatcher_;
}

void TOsciClient::Fail(const char* what) const { throw EError(std::string(ClassName()) + what); }

void TOsciClient::Connect() {
  if (connected_) Fail(".Connect: already connected");
  service_.ClientConnect(*this);
  connected_ = true;
  // Every oscilloscope gets its channel data whether or not the drive is ready yet, so that
  // applying settings never indexes channels that were not made.
  UserSettings.IncrTime = service_.BaseTime();
  UserSettings.MaxSamples = service_.MaxSamples();
  UserSettings.PadTo(service_.ChannelCount(), service_.TriggerCount());
  ActiveSettings.PadTo(service_.ChannelCount(), service_.TriggerCount());
  // Sized to the larger of the drive's channel count and the settings' channel count, so
  // ApplySettings can index every settings channel.
  Channels.assign(static_cast<size_t>(std::max(service_.ChannelCount(), UserSettings.ChannelCount())), TChanData());
  if (service_.DriveReady()) RefreshFromVariables();
  ApplySettings();
}

void TOsciClient::Disconnect() {
  if (!connected_) Fail(".Disconnect: not connected");
  service_.ClientDisconnect(*this);
  connected_ = false;
}

void TOsciClient::RefreshFromVariables() {
  for (TChannelSettings& channel : UserSettings.Channels) {
    if (const TVarItem* var = service_.FindVariable(channel.DirName, channel.VarName)) Refresh(channel, *var);
    channel.Enabled = true;
  }
  for (TTriggerSettings& trigger : UserSettings.Triggers)
    if (const TVarItem* var = service_.FindVariable(trigger.DirName, trigger.VarName)) Refresh(trigger, *var);
}

void TOsciClient::ApplySettings() {
  const double base = service_.BaseTime();
  UserSettings.IncrTime = base;
  ActiveSettings = UserSettings;
  const int64_t n = ActiveSettings.NrOfSamples;
  // The divider is the number of base periods between samples, chosen so that n - 1 intervals
  // cover RecTime. With base 0.0001 s, 1001 samples and RecTime 0.5 s, k = RoundEven(0.5 / (1000 *
  // 0.0001)) = 5.
  double k = n > 1 ? RoundEven(ActiveSettings.RecTime / (static_cast<double>(n - 1) * base)) : 1.0;
  // A NaN or a ratio below 1 falls back to a divider of 1. The cap below keeps the conversion to
  // int64 in range.
  if (!(k >= 1.0)) k = 1.0;
  ActiveSettings.SampleDivider = static_cast<int64_t>(std::min(k, 1e15));
  // RecTime is recomputed from the whole divider, so the example gives 1000 * 0.0001 * 5 = 0.5 s,
  // and any request moves to a time the divider can actually give.
  ActiveSettings.RecTime = static_cast<double>(n - 1) * base * static_cast<double>(ActiveSettings.SampleDivider);
  if (Channels.size() < ActiveSettings.Channels.size()) Channels.resize(ActiveSettings.Channels.size());
  for (size_t i = 0; i < ActiveSettings.Channels.size(); ++i) {
    const TChannelSettings& s = ActiveSettings.Channels[i];
    TChanData& d = Channels[i];
    d.ChanOn = s.ChannelOn;
    d.Name = s.DirName.empty() ? s.VarName : s.DirName + ": " + s.VarName;
    d.Scale = s.VarScale;
    d.Offset = s.VarOffset;
    d.UnitText = s.VarUnit;
    d.VarType = s.VarType;
    // Only the low five bits of the bit address are used, so the mask is one of bits 0..31.
    d.BitMask = int64_t{1} << (s.BitValue & 31);
    d.SamplePeriod = base * static_cast<double>(ActiveSettings.SampleDivider);
  }
}

void TOsciClient::Start() {
  service_.ClientRequest(*this);
  requested_ = true;
  StatusText("Waiting for oscilloscope service");
  runState_ = rsRunning;
  ApplySettings();
  HasData = false;
  NewData = false;
  service_.RequestPosted();
}

void TOsciClient::Stop() { service_.ClientStop(*this); }

void TOsciClient::Abort() {
  // While this oscilloscope is being served, the service ends the run. Otherwise a pending request
  // is dropped here, and with no request nothing happens.
  if (service_.Current() == this) {
    service_.ClientAbort(*this);
    return;
  }
  if (requested_) {
    // Not picked yet: the request is withdrawn and the run ends without data.
    runState_ = rsAbortWaiting;
    requested_ = false;
    runState_ = rsIdle;
    RunEvent(1);
  }
}

}  // namespace tolvek
