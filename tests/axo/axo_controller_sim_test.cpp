// The simulated drive's Axo controller in this process, request by request: the exact length
// of every 0x8C sub-command, command numbers outside the table, the axis and its one event per
// move, busy refusals every Nth request, and a table that outlives a reset.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "axo_controller.h"
#include "command_table.h"
#include "drive_model.h"

namespace tolvek {
namespace {

using TBytes = std::vector<uint8_t>;

// Pads a frame with `zeros` zero bytes, to build requests of an exact length.
TBytes Concat(TBytes head, size_t zeros) {
  head.insert(head.end(), zeros, 0);
  return head;
}

class AxoControllerSim : public ::testing::Test {
protected:
  // A running drive whose Axo controller has the table "Sim", a top speed of 1,000,000 units per
  // second and three commands. The drive owns the controller as an activity; the raw pointer is
  // kept for inspection. `busyEvery` 0 is the default.
  explicit AxoControllerSim(uint16_t busyEvery = 0) {
    TDriveConfig config;
    config.running = true;
    drive = std::make_unique<TDriveModel>(config);
    TAxoControllerConfig axo;
    axo.present = true;
    axo.hasTable = true;
    axo.tableName = "Sim";
    axo.maxSpeed = 1'000'000;
    axo.busyEvery = busyEvery;
    axo.commands = {{1, "Out", 200000, 0, 100}, {2, "Back", -50000, 0, 50}, {0, "Nothing", 0, 0, 0}};
    auto owned = std::make_unique<TAxoController>(*drive, axo, start);
    controller = owned.get();
    drive->AddActivity(std::move(owned));
    table.Add(AxoCommandRows());
  }

  // Only the final answer frame is kept; `start` is the default time of every request.
  TBytes Ask(const TBytes& frame, TSimClock::time_point at) { return table.Execute(frame, *drive, at).final; }
  TBytes Ask(const TBytes& frame) { return Ask(frame, start); }

  TSimClock::time_point start = TSimClock::now();
  std::unique_ptr<TDriveModel> drive;
  TAxoController* controller = nullptr;
  TCommandTable table;
};

TEST_F(AxoControllerSim, EverySubCommandHasItsExactLength) {
  const struct {
    const char* what;
    TBytes request;
    uint8_t status;
    size_t answerBytes;  // after command and status
  } cases[] = {
      {"header", {0x8C, 0x01}, 0x00, 40},
      {"header with a byte too many", {0x8C, 0x01, 0x00}, 0x11, 0},
      {"command 1", {0x8C, 0x02, 1, 0}, 0x00, 40},
      {"command 3, the last", {0x8C, 0x02, 3, 0}, 0x00, 40},
      {"command 4, past the table", {0x8C, 0x02, 4, 0}, 0x16, 0},
      {"command 0: numbers start at 1", {0x8C, 0x02, 0, 0}, 0x16, 0},
      {"command number cut short", {0x8C, 0x02, 1}, 0x11, 0},
      {"status", {0x8C, 0x03}, 0x00, 28},
      {"control word", {0x8C, 0x04}, 0x00, 2},
      {"versions", {0x8C, 0x06}, 0x00, 6},
      {"execute", {0x8C, 0x20, 3, 0}, 0x00, 0},
      {"execute past the table", {0x8C, 0x20, 9, 0}, 0x16, 0},
      // (The writes below leave a table without commands behind.)
      {"header write", Concat({0x8C, 0x11}, 40), 0x00, 0},
      {"header write one short", Concat({0x8C, 0x11}, 39), 0x11, 0},
      {"header write one long", Concat({0x8C, 0x11}, 41), 0x11, 0},
      {"command write: 43 bytes after 0x8C", Concat({0x8C, 0x12, 1, 0}, 40), 0x00, 0},
      {"command write one short", Concat({0x8C, 0x12, 1, 0}, 39), 0x11, 0},
      {"command write past the controller's 64", Concat({0x8C, 0x12, 65, 0}, 40), 0x16, 0},
      {"control word write", {0x8C, 0x14, 9, 0}, 0x00, 0},
      {"control word write without its word", {0x8C, 0x14}, 0x11, 0},
      {"sequence: 33 words", Concat({0x8C, 0x15}, 66), 0x00, 0},
      {"sequence of 32 words", Concat({0x8C, 0x15}, 64), 0x11, 0},
      {"teach move", Concat({0x8C, 0x22, 0x10, 0, 0, 0, 1, 0, 0, 0}, 8), 0x00, 0},
      {"teach move one short", Concat({0x8C, 0x22}, 15), 0x11, 0},
      {"a sub-command the controller lacks", {0x8C, 0x07}, 0x10, 0},
  };
  // Every answer repeats 0x8C, then carries the status and exactly the expected number of bytes.
  // The table shows 0x11 for each wrong length, 0x16 for each command number out of range and 0x10
  // for the missing sub-command.
  for (const auto& c : cases) {
    const TBytes answer = Ask(c.request);
    ASSERT_GE(answer.size(), 2u) << c.what;
    EXPECT_EQ(answer[0], 0x8C) << c.what;
    EXPECT_EQ(answer[1], c.status) << c.what;
    EXPECT_EQ(answer.size() - 2, c.answerBytes) << c.what;
  }
  // The control word write case stored 9.
  EXPECT_EQ(controller->ControlWord(), 9);
}

TEST_F(AxoControllerSim, AMoveEndsInPositionWithOneEvent) {
  // Command 1 moves 200000 units at 1,000,000 per second, so it is due after 200 ms and at 100 ms
  // sits at 100000.
  ASSERT_EQ(Ask({0x8C, 0x20, 1, 0})[1], 0x00);
  const std::optional<TSimClock::time_point> due = drive->NextDue();
  ASSERT_TRUE(due);
  // 200000 units at 1000000 per second.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(*due - start).count(), 200);
  const auto halfway = start + std::chrono::milliseconds(100);
  EXPECT_TRUE(drive->TakeDueFrames(halfway).empty());
  EXPECT_EQ(controller->Position(halfway), 100000);
  const TBytes moving = Ask({0x8C, 0x03}, halfway);
  EXPECT_EQ(moving[2], 1);           // state: moving
  EXPECT_EQ(moving[2 + 18] & 1, 0);  // not in position

  const std::vector<TTalkFrame> frames = drive->TakeDueFrames(*due);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (TTalkFrame{0x8D, 0x00, 0x01, 0x00}));
  EXPECT_TRUE(drive->TakeDueFrames(*due + std::chrono::seconds(5)).empty());
  EXPECT_FALSE(drive->NextDue());
  const TBytes arrived = Ask({0x8C, 0x03}, *due);
  EXPECT_EQ(arrived[2], 0);
  // The actual position 200000 is 0x030D40, stored least significant byte first.
  EXPECT_EQ(TBytes(arrived.begin() + 2 + 6, arrived.begin() + 2 + 10), (TBytes{0x40, 0x0D, 0x03, 0x00}));  // actual
  EXPECT_EQ(arrived[2 + 14], 1);      // the actual command
  EXPECT_EQ(arrived[2 + 16], 0x07);   // in position, homed, command done

  // A relative move starts from the last target; a command that moves nothing still ends.
  ASSERT_EQ(Ask({0x8C, 0x20, 2, 0}, *due)[1], 0x00);
  const auto back = *drive->NextDue();
  EXPECT_EQ(drive->TakeDueFrames(back).size(), 1u);
  EXPECT_EQ(controller->Position(back), 150000);
  // Command 3 moves nothing but still yields exactly one event.
  ASSERT_EQ(Ask({0x8C, 0x20, 3, 0}, back)[1], 0x00);
  EXPECT_EQ(drive->TakeDueFrames(*drive->NextDue()).size(), 1u);
}

TEST_F(AxoControllerSim, TheTableOutlivesAReset) {
  const TBytes before = Ask({0x8C, 0x02, 2, 0});
  // After the reset the drive is given a second before it is asked again; the answer for command
  // 2, name "Back" included, is unchanged.
  drive->Reset(start);
  const auto ready = start + std::chrono::seconds(1);
  EXPECT_EQ(Ask({0x8C, 0x02, 2, 0}, ready), before);
  EXPECT_EQ(TBytes(before.begin() + 4, before.begin() + 8), (TBytes{'B', 'a', 'c', 'k'}));
}

class AxoControllerBusy : public AxoControllerSim {
protected:
  // With `busyEvery` 3 the controller refuses every third request.
  AxoControllerBusy() : AxoControllerSim(3) {}
};

TEST_F(AxoControllerBusy, EveryThirdRequestIsRefusedBusy) {
  std::vector<uint8_t> statuses;
  for (int i = 0; i < 7; ++i) statuses.push_back(Ask({0x8C, 0x03})[1]);
  // The third and sixth of seven requests get 0xEC; the rest pass.
  EXPECT_EQ(statuses, (std::vector<uint8_t>{0, 0, 0xEC, 0, 0, 0xEC, 0}));
}

}  // namespace
}  // namespace tolvek
