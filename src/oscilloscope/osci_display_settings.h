// How a recording is shown: one X axis (seconds) and exactly four Y axes, one per channel.
// Plain data on the main thread, stored as script dictionaries beside the general settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tolvek {

class TSLDictionary;

struct TAxisDisplayInfo {
  bool Visible = false;
  int64_t Color = 0;
  double DivWidth = 1.0;
  double Offset = 0.0;
  std::string DispUnit;

  void ReadFrom(TSLDictionary& dict);
  void WriteTo(TSLDictionary& dict) const;
};

class TDisplaySettings {
public:
  static constexpr int kAxisCount = 4;

  TAxisDisplayInfo AxisX;

  int AxisCount() const { return kAxisCount; }
  TAxisDisplayInfo& Axis(int index) { return axes_.at(static_cast<size_t>(index)); }
  const TAxisDisplayInfo& Axis(int index) const { return axes_.at(static_cast<size_t>(index)); }

  // Reads at most the first four entries of "DisplayInfoArr"; the other Y axes take defaults.
  void ReadFrom(TSLDictionary& dict);
  void WriteTo(TSLDictionary& dict) const;

private:
  std::array<TAxisDisplayInfo, kAxisCount> axes_{};
};

}  // namespace tolvek
