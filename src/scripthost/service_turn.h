// A script object's turn at a device service's provider, taken from the process's pool of
// service clients, so that what a script changes never interleaves with a window's (or another
// script's) turn at the same service.
//
// A method that needs a turn runs in two stages. Its first run asks for the turn and lets the
// script wait, at most for the object's time-out; the work runs inside the turn, the turn ends,
// and the script goes on: at once, or, when the work has started something the drive answers
// later (a transfer, a read, a recording), when that party calls Done. The method then runs a
// second time at kStageDone (or, when the time ran out first, at kStageTimedOut) and picks up
// what the work left: its results, or the text of its failure.
//
// Main scheduler only. The turn is withdrawn when the object goes, so a late turn never runs
// work for a freed object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "scripthost/script_waiter.h"

namespace tolvek {

class TContextInterface;
class TServiceClient;
class TServiceClientPool;
class TServiceProvider;

class TServiceTurn {
public:
  static constexpr int32_t kStageTimedOut = 1;
  static constexpr int32_t kStageDone = 2;

  TServiceTurn() = default;
  ~TServiceTurn() { Withdraw(); }
  TServiceTurn(const TServiceTurn&) = delete;
  TServiceTurn& operator=(const TServiceTurn&) = delete;

  // The work of a turn: answers true when the script may go on as the turn ends, false when
  // something it started will call Done. A failure it raises ends the turn; its text waits in
  // Error for the method's second run.
  using TWork = std::function<bool()>;

  // The first run: asks `pool` for a turn at `provider` and lets the script wait for at most
  // `milliseconds` at kStageTimedOut. The pool's failure passes on, and then nothing waits.
  void Begin(TContextInterface& context, TServiceClientPool& pool, TServiceProvider& provider, int32_t milliseconds,
             TWork work);
  // A method's two runs in their usual shape. The first (stage 0) begins the turn at `provider`
  // (null: the method has raised already, nothing begins) and answers false; the second answers
  // true when the work succeeded, and otherwise raises `busyText` after a time-out or the work's
  // failure and answers false.
  bool Run(TContextInterface& context, TServiceClientPool& pool, TServiceProvider* provider, int32_t milliseconds,
           TWork work, const std::string& busyText);
  // Lets the script go on at kStageDone (nothing when it waits no more).
  void Done() { waiter_.ContinueAtStage(kStageDone); }
  // Withdraws a turn not yet given and forgets the script: after a time-out, and when the
  // object goes.
  void Withdraw();
  // Whether the turn was asked for and has not yet come.
  bool TurnPending() const { return client_ != nullptr; }

  // The failure of the last work, empty when it did not fail.
  std::string Error;

private:
  void Serve(TServiceClient& client, const TWork& work);

  TServiceClient* client_ = nullptr;
  TScriptWaiter waiter_;
};

}  // namespace tolvek
