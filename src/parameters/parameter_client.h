// The parameter view's client of a parameter service: the view's own copy of the view settings,
// its pending work (list refresh, update of the shown rows, one modify), the jobs it runs in
// its turns, and the history of the user's edits for undo and redo.
//
// The client knows nothing of windows: the view hands it the rows it shows (RowNodes) and
// gets its list rebuilt and its values refreshed through the two events. Every step of undo,
// redo and revert is a modify job like an edit; it is recorded only once the drive took it.
// Runs on the main scheduler. Modify errors (parse, range) are shown through the user-interface
// port and nothing is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "comm/service_client.h"

namespace tolvek {

class TParameter;
class TParameterManager;
class TParameterService;

// One edit: the parameter and its value texts in "SI" before and after.
struct TParameterEdit {
  std::string Name;
  std::string Before;
  std::string After;
};

class TParameterClient : public TServiceClient {
public:
  enum TWork : uint8_t { pwRefresh = 1, pwUpdate = 2 };
  enum TJobStep : uint8_t { jsNone = 0, jsUpdating = 1, jsModifying = 2 };
  static constexpr int kColumnCount = 7;

  TParameterClient();
  const char* ClassName() const override { return "TParameterClient"; }

  // Copies the program's view settings.
  void CopySettings(const TParameterManager& manager);

  void Attach(TParameterService& service);
  // Drops pending work and leaves the provider.
  void Detach();
  TParameterService* Service() const { return service_; }

  void RequestRefresh() { Ask(pwRefresh); }
  void RequestUpdate() { Ask(pwUpdate); }
  // Takes one modify at a time, of a node the user may write; an empty text toggles a
  // boolean. Answers whether it was taken.
  bool RequestModify(TParameter& node, const std::string& text, uint8_t unitSystem);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // Writes the value before the last edit back (false when nothing to undo or a modify waits).
  bool Undo();
  bool Redo();
  // Writes the value the client first saw the node with.
  bool Revert(TParameter& node);
  // Reverts every row whose value changed since the client first saw it, one job each.
  int RevertAll();
  // Remembers the node's value the first time it is seen valid.
  void NoteFirstValue(TParameter& node);
  const std::vector<TParameterEdit>& UndoHistory() const { return undo_; }
  uint8_t PendingWork() const { return work_; }
  TJobStep JobStep() const { return step_; }
  bool Idle() const { return work_ == 0 && step_ == jsNone && queue_.empty(); }

  bool ShowDetails = false;
  int ColumnWidths[kColumnCount] = {50, 50, 50, 50, 50, 50, 50};
  // The rows the view shows (their nodes), for the update job.
  std::function<std::vector<TParameter*>()> RowNodes;
  std::function<void()> OnRebuildList;
  std::function<void()> OnRefreshValues;
  // After each finished modify job (the view redraws and enables undo and redo).
  std::function<void()> OnModified;

private:
  enum class TOrigin : uint8_t { Edit, Undo, Redo };
  struct TModify {
    std::string Name;
    std::string Text;
    uint8_t UnitSystem;
    TOrigin Origin;
    TParameterEdit Edit;  // for undo and redo: the edit they step over
  };

  void Ask(uint8_t work);
  void Step(TServiceClient& client);
  void Updated(TServiceClient& client);
  void StartModify(TServiceClient& client);
  void EndModify();
  bool Enqueue(TModify modify);

  TParameterService* service_ = nullptr;
  uint8_t work_ = 0;
  TJobStep step_ = jsNone;
  std::vector<TModify> queue_;
  TModify current_;
  std::string before_;
  bool sent_ = false;
  std::vector<TParameterEdit> undo_;
  std::vector<TParameterEdit> redo_;
  std::map<std::string, std::string> firstValues_;
};

}  // namespace tolvek
