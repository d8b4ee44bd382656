// Frames of the drive's own, served in this process from a drive model whose activity the test
// plans: each frame reaches the PC's end of the pseudo-terminal at the time the model chose,
// without a request to wake the loop, and a link that cannot carry them takes them without
// spinning.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "drive_activity.h"
#include "drive_link.h"
#include "drive_model.h"
#include "line_output.h"
#include "pty_port.h"
#include "sim_client.h"
#include "sim_server.h"

namespace tolvek::test {
namespace {

using TClock = std::chrono::steady_clock;

// Frames planned at fixed offsets from the start; counts how often the loop asked for them.
class TPlannedFrames : public TDriveActivity {
public:
  struct TPlan {
    std::chrono::milliseconds at;
    TTalkFrame frame;
  };
  TPlannedFrames(TClock::time_point start, std::vector<TPlan> plan) : start_(start), plan_(std::move(plan)) {}

  std::optional<TSimClock::time_point> NextDue() const override {
    if (next_ >= plan_.size()) return std::nullopt;
    return start_ + plan_[next_].at;
  }
  void TakeDue(TSimClock::time_point now, std::vector<TTalkFrame>& frames) override {
    ++takes;
    while (next_ < plan_.size() && start_ + plan_[next_].at <= now) frames.push_back(plan_[next_++].frame);
  }
  int takes = 0;

private:
  TClock::time_point start_;
  std::vector<TPlan> plan_;
  size_t next_ = 0;
};

// The serve loop on its own thread, over a link of the given kind, until the object goes.
class TServedModel {
public:
  TServedModel(bool tp1, std::unique_ptr<TDriveActivity> activity)
      : drive_(TDriveConfig{}), output_(port_.MasterFd(), 0, {}, nullptr, counters_) {
    drive_.AddActivity(std::move(activity));
    if (tp1)
      link_ = std::make_unique<TTp1DriveLink>(drive_, output_, counters_, 64);
    else
      link_ = std::make_unique<TRsDriveLink>(table_, drive_, output_, counters_);
    table_.Add(StandardCommandRows());
    if (::pipe2(lifetime_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { ServeDrive(port_, *link_, drive_, output_, nullptr, counters_, {lifetime_[0]}); });
  }
  ~TServedModel() { Stop(); }
  // Ends the loop as the end of its lifetime descriptor does; the model stays for inspection.
  void Stop() {
    if (!thread_.joinable()) return;
    ::close(lifetime_[1]);
    thread_.join();
    ::close(lifetime_[0]);
  }
  const std::string& Device() const { return port_.DevicePath(); }

private:
  TPtyPort port_;
  TSimCounters counters_;
  TCommandTable table_;
  TDriveModel drive_;
  TLineOutput output_;
  std::unique_ptr<TDriveLink> link_;
  int lifetime_[2] = {-1, -1};
  std::thread thread_;
};

TEST(DriveActivity, ModelChosenFramesArriveAtTheirTimesUnasked) {
  const auto start = TClock::now();
  auto planned = std::make_unique<TPlannedFrames>(
      start, std::vector<TPlannedFrames::TPlan>{{300ms, {0x87, 0x01}}, {300ms, {0x8D, 0x02, 0x03}}, {700ms, {0x04, 0x00}}});
  TServedModel served(false, std::move(planned));
  TLineClient line(served.Device());

  struct TExpect {
    const char* what;
    std::chrono::milliseconds notBefore;
    TBytes payload;
  };
  const TExpect expected[] = {
      {"first frame at its time", 300ms, {0x87, 0x01}},
      {"second frame due at the same time, in plan order", 300ms, {0x8D, 0x02, 0x03}},
      {"third frame, with nothing on the line to wake the loop", 700ms, {0x04, 0x00}},
  };
  for (const TExpect& e : expected) {
    const std::optional<TRsFrame> frame = line.ReadFrame();
    ASSERT_TRUE(frame) << e.what;
    EXPECT_TRUE(frame->sumOk) << e.what;
    EXPECT_EQ(frame->payload, e.payload) << e.what;
    EXPECT_GE(TClock::now() - start, e.notBefore) << e.what;
  }
  // Requests are still answered between the drive's own frames.
  EXPECT_EQ(line.Talk({0x02}), (TBytes{0x02, 0x00}));
}

TEST(DriveActivity, RequestsAndOwnFramesShareTheLineInOrder) {
  const auto start = TClock::now();
  TServedModel served(false, std::make_unique<TPlannedFrames>(
                                 start, std::vector<TPlannedFrames::TPlan>{{400ms, {0x87, 0x05}}}));
  TLineClient line(served.Device());
  EXPECT_EQ(line.Talk({0x03, 0x00}), (TBytes{0x03, 0x00, 0x00, 0x80}));
  const std::optional<TRsFrame> own = line.ReadFrame();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->payload, (TBytes{0x87, 0x05}));
  EXPECT_EQ(line.Talk({0x03, 0x00}), (TBytes{0x03, 0x00, 0x00, 0x80}));
}

TEST(DriveActivity, ALinkWithoutOwnFramesTakesThemWithoutSpinning) {
  const auto start = TClock::now();
  auto planned = std::make_unique<TPlannedFrames>(start, std::vector<TPlannedFrames::TPlan>{{50ms, {0x87, 0x01}}});
  TPlannedFrames& plan = *planned;
  TServedModel served(true, std::move(planned));
  TLineClient line(served.Device());
  EXPECT_TRUE(line.Drain(400ms).empty());
  served.Stop();
  // Taken when due, never asked for again and again as a loop that left it due would.
  EXPECT_GE(plan.takes, 1);
  EXPECT_LE(plan.takes, 5);
}

}  // namespace
}  // namespace tolvek::test
