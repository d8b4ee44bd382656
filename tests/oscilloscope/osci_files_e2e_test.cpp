// Recordings of the simulated drive leave the program and come back: a ".qvo" file round trip
// into another oscilloscope, its CSV export read by pandas, and the "Oscilloscope" items of a
// configuration file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "oscilloscope/osci_csv.h"
#include "oscilloscope/osci_recording.h"
#include "osci_test_drive.h"
#include "platform/number_text.h"

namespace tolvek::testing {
namespace {

TEST_F(OsciEndToEnd, ARecordingTravelsThroughItsFileAndAsCsv) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  // 20 samples with sample divider 2, that is a 2 ms sample period.
  TOsciClient& scope = CounterScope(service, 20, 2);
  // A boolean channel on bit 3 of the counter's low word: its bit must survive the file.
  TChannelSettings& flag = scope.UserSettings.Channels.at(2);
  flag.ChannelOn = true;
  flag.VarName = "Bit 3";
  flag.VarRamAddr = kCounterAddress;
  flag.VarSize = 2;
  flag.VarType = kVarTypeBool16;
  // Bit 3 means mask 8 of the counter's low word.
  flag.BitValue = 3;
  scope.UserSettings.Channels.at(0).VarScale = 0.5;
  // Scale and unit of channel 1 appear in the CSV as scaled values and the header "Counter(mm)".
  scope.UserSettings.Channels.at(0).VarUnit = "mm";
  scope.UserSettings.Pretrigger = true;
  // 10 % of 20 is 2 samples before the trigger; at 2 ms each, XStart is -0.004, which is the first
  // CSV time.
  scope.UserSettings.PretValue = 10;
  Record(scope);
  ASSERT_TRUE(scope.HasData) << ::testing::PrintToString(ui.Boxes);

  const std::string file = Root() + "counter.qvo";
  SaveRecording(file, scope);
  // Asking for a name already in use yields the name with " (2)" appended.
  TOsciClient& other = service.CreateOscilloscope("Counter", nullptr);
  EXPECT_EQ(other.Name(), "Counter (2)");
  LoadRecording(file, other);
  EXPECT_TRUE(other.HasData);
  EXPECT_EQ(other.Name(), "Counter (2)") << "a recording does not rename the oscilloscope";
  EXPECT_EQ(Values(other, 0), Values(scope, 0));
  ASSERT_EQ(other.Channels.at(2).Count(), 20);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(other.Channels[2].Value(i), scope.Channels[2].Value(i)) << i;
  EXPECT_DOUBLE_EQ(other.XStart, scope.XStart);
  // The loaded recording must export exactly the same CSV text as the recording it came from.
  EXPECT_EQ(ExportCsv(other.ActiveSettings, other.Channels), ExportCsv(scope.ActiveSettings, scope.Channels));

  const std::string csv = ExportCsv(scope.ActiveSettings, scope.Channels);
  std::istringstream lines(csv);
  std::string header, first;
  // getline splits on the newline only, so each line keeps its trailing carriage return, which the
  // expected strings include.
  std::getline(lines, header);
  std::getline(lines, first);
  EXPECT_EQ(header, "Time(s),Counter(mm),Bit 3,\r");
  const TChanData& counter = scope.Channels[0];
  // Values are written with 15 significant digits.
  EXPECT_EQ(first, "-0.004," + FormatFloatGeneral(counter.Value(0), 15) + "," +
                       FormatFloatGeneral(scope.Channels[2].Value(0), 15) + ",\r");

  // A data-frame reader takes the file without options: 20 rows, time and two channels (the
  // trailing comma of every line gives one more, empty, column).
  const std::string csvFile = Root() + "counter.csv";
  WriteCsvFile(csvFile, csv);
  // The system's interpreter, where the distribution's pandas is, before any other on the path.
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  // The test is skipped rather than failed when pandas cannot be imported.
  if (std::system((python + " -c 'import pandas' 2>/dev/null").c_str()) != 0) GTEST_SKIP() << "python3-pandas is not installed";
  const std::string command = python + " -c \"import pandas; f = pandas.read_csv('" + csvFile +
                              "'); print(f.shape[0], f.dropna(axis=1, how='all').shape[1], list(f.columns)[:3])\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[256] = {};
  // Reads at most 255 bytes; the buffer is zeroed and the string is built from the byte count.
  const size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
  ::pclose(pipe);
  EXPECT_EQ(std::string(buffer, got), "20 3 ['Time(s)', 'Counter(mm)', 'Bit 3']\n");
}

TEST_F(OsciEndToEnd, OscilloscopesAreSavedAndLoadedWithTheConfiguration) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  // The trigger condition and the axis colour are changed from their defaults so that a reload
  // visibly restores them.
  TOsciClient& a = CounterScope(service, 64, 5);
  a.UserSettings.TrigCond = TTrigCond::TrigB;
  a.DisplaySettings.Axis(1).Color = 255;
  service.CreateOscilloscope("Second", nullptr);
  auto& modules = dynamic_cast<TModuleService&>(device.GetService("ModuleService"));
  // Starts a save or load through a member pointer and keeps pumping until OnRunFinished reports
  // that it is done.
  auto run = [&](void (TModuleService::*start)()) {
    bool finished = false;
    modules.OnRunFinished = [&](TModuleService&) { finished = true; };
    (modules.*start)();
    ASSERT_TRUE(RunUntil([&] { return finished; }));
  };
  modules.ConfigurationFileName = Root() + "drive.qvc";
  run(&TModuleService::SaveConfigurationAll);
  // With every oscilloscope deleted, finding two after the load proves they came from the
  // configuration file.
  service.DeleteAll();
  ASSERT_EQ(service.Count(), 0);
  run(&TModuleService::LoadConfigurationAll);
  ASSERT_EQ(service.Count(), 2) << ::testing::PrintToString(log.Lines) << ::testing::PrintToString(ui.Boxes);
  TOsciClient& loaded = service.At(service.IndexOf("Counter"));
  EXPECT_EQ(loaded.UserSettings.NrOfSamples, 64);
  EXPECT_EQ(loaded.UserSettings.TrigCond, TTrigCond::TrigB);
  EXPECT_EQ(loaded.UserSettings.Channels.at(0).VarRamAddr, kCounterAddress);
  EXPECT_EQ(loaded.DisplaySettings.Axis(1).Color, 255);
  EXPECT_GE(service.IndexOf("Second"), 0);
}

TEST_F(OsciEndToEnd, NamesStayUnique) {
  TDevice& device = ConnectWith({});
  TOsciService& service = Osci(device);
  struct Case {
    const char* what;
    const char* asked;
    const char* given;
  };
  const Case cases[] = {
      {"empty", "", "Untitled"},
      {"taken", "Untitled", "Untitled (2)"},
      {"a number is not kept", "Untitled (7)  ", "Untitled (3)"},
      {"free", "Speed", "Speed"},
  };
  // The cases run in order, each seeing the names created before it. An empty name gives
  // "Untitled", and a taken one gets " (2)". "Untitled (7)  " drops its number and spaces and
  // takes the next free suffix, (3). "Speed" is free.
  for (const Case& c : cases) EXPECT_EQ(service.CreateOscilloscope(c.asked, nullptr).Name(), c.given) << c.what;
  service.Rename(service.IndexOf("Speed"), "Untitled");
  // "Speed" is at index 3. Renaming it to "Untitled" gives the next free suffix, (4).
  EXPECT_EQ(service.At(3).Name(), "Untitled (4)") << "renaming follows the same rule";
  // Renaming to its own current name does not count as a clash.
  service.Rename(3, "Untitled (4)");
  EXPECT_EQ(service.At(3).Name(), "Untitled (4)") << "its own name is not taken";
}

}  // namespace
}  // namespace tolvek::testing
