// A short, self-limiting spin before a thread goes to sleep.
#pragma once

#include <chrono>
#include <cstdint>

namespace tolvek {

// The processor's hint that the thread is spinning (lets a sibling hyper-thread run).
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Work handed between two threads often comes back within microseconds, while waking a sleeping
// thread costs far more (tens of microseconds on a virtual machine whose idle processor has
// halted). A waiter that has just run out of work may therefore watch for new work for a moment
// before it sleeps, at most kMaxMicroseconds.
//
// Whether to spin is learned from how the waits end:
// - work that came during the spin keeps the full moment;
// - work that came soon after a spin that gave up (within kNearMicroseconds of the wait's start)
//   also sets the full moment: the partner was most likely asleep itself and slow to wake, and
//   two threads that hand work back and forth only stay awake if both watch. Judging by the
//   spins alone would never leave that state: each spin waits for the other's wake-up and fails;
// - work that came later (a timer, a user, a slow line) halves the moment, down to nothing;
// - kStrikes full spins in a row that found nothing mean that spinning does not pay here: the
//   partner is slower than the moment, or the processors are all busy and the partner cannot run
//   while this thread spins. The thread then sleeps at once for the next kCooldown waits, twice
//   as many each time this repeats without a spin that paid in between (up to kMaxCooldown).
// It only ever spins right after work, so an idle thread sleeps without using the processor. It
// does not yield while spinning: on a loaded machine a yield hands the processor to another
// process for a whole time slice. One instance per waiting thread.
class TAdaptiveSpin {
public:
  static constexpr int64_t kMaxMicroseconds = 50;
  static constexpr int64_t kMinMicroseconds = 2;
  static constexpr int64_t kNearMicroseconds = 250;
  static constexpr int kStrikes = 8;
  static constexpr int kCooldown = 256;
  static constexpr int kMaxCooldown = 65536;

  // Spins until `ready()` holds or the moment has passed; answers ready(). When it answers
  // false the caller sleeps and calls Woken once it has work again.
  template <typename Ready>
  bool SpinUntil(Ready&& ready) {
    missed_ = false;
    if (cooldown_ > 0) {
      if (--cooldown_ == 0) budget_ = kMaxMicroseconds;
    } else if (budget_ > 0) {
      const auto start = Clock::now();
      const auto until = start + std::chrono::microseconds(budget_);
      waitStart_ = start;
      do {
        for (int i = 0; i < 16; ++i) {
          if (ready()) {
            strikes_ = 0;
            nextCooldown_ = kCooldown;
            budget_ = kMaxMicroseconds;
            return true;
          }
          SpinPause();
        }
      } while (Clock::now() < until);
      if (ready()) return true;
      missed_ = true;
      if (budget_ == kMaxMicroseconds && ++strikes_ >= kStrikes) {
        strikes_ = 0;
        budget_ = 0;
        cooldown_ = nextCooldown_;
        if (nextCooldown_ < kMaxCooldown) nextCooldown_ *= 2;
        missed_ = false;
      }
      return false;
    }
    if (ready()) return true;
    // Not spinning now: a wait that ends soon still shows that spinning would have paid.
    if (cooldown_ == 0) {
      waitStart_ = Clock::now();
      missed_ = true;
    }
    return false;
  }

  // SpinUntil for a waiter that also watches descriptors: `look` is a system call, so it is
  // asked only every kLookTurns turns (a few microseconds); looking at every turn would cost the
  // processor the partners need.
  static constexpr unsigned kLookTurns = 128;
  template <typename Ready, typename Look>
  bool SpinUntilOrLook(Ready&& ready, Look&& look) {
    unsigned turn = 0;
    return SpinUntil([&] { return ready() || (++turn % kLookTurns == 0 && look()); });
  }

  // After a spin that answered false: the caller has work again (it slept, or the work came
  // just after the spin). How long the whole wait took sets the next spin.
  void Woken() {
    if (!missed_) return;
    missed_ = false;
    if (Clock::now() - waitStart_ <= std::chrono::microseconds(kNearMicroseconds))
      budget_ = kMaxMicroseconds;
    else
      budget_ = budget_ / 2 < kMinMicroseconds ? 0 : budget_ / 2;
  }

  // The current moment in microseconds (0 while it does not spin), for tests.
  int64_t BudgetMicroseconds() const { return cooldown_ > 0 ? 0 : budget_; }

private:
  using Clock = std::chrono::steady_clock;

  int64_t budget_ = kMaxMicroseconds;
  int strikes_ = 0;
  int cooldown_ = 0;
  int nextCooldown_ = kCooldown;
  Clock::time_point waitStart_{};
  bool missed_ = false;
};

}  // namespace tolvek
