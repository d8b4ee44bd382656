// Comparing parameter configurations: a file with what a drive holds, or two files, row by
// row per parameter name, before anything is written. A row says whether the values differ,
// whether the parameter is missing on one side, or whether the drive would refuse the value
// (read-only for the login user, or outside the parameter's range); the rows the user keeps
// ticked become the configuration that is applied.
//
// TParameterCompareJob reads the drive's side with a configuration of its own, so it never
// disturbs a load or save running through the program's configuration. It runs on the main
// scheduler. Failures: "TParameterCompareJob.Start: no parameter of the file is known to the
// device" when the file names nothing the device has; "TParameterCompareJob.Start: busy".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "parameters/parameter_tree_data.h"

namespace tolvek {

class TParameterService;

enum class TCompareStatus { Same, Differs, MissingOnDrive, MissingInFile, ReadOnly, OutOfRange };

// "same", "differs", "missing on drive", "missing in file", "read-only", "out of range".
const char* CompareStatusText(TCompareStatus status);

struct TCompareRow {
  std::string Name;
  std::string Caption;
  // The file's value and the drive's (or the second file's), each with its unit when known.
  std::string First;
  std::string Second;
  TCompareStatus Status = TCompareStatus::Same;
  // Why the drive would refuse the value (the range message), else empty.
  std::string Reason;
  // Whether applying takes the row; differing, writable rows start ticked.
  bool Ticked = false;
  // Whether the row is something to look at: everything but Same.
  bool Different() const { return Status != TCompareStatus::Same; }
};

// Rows of every name of `first` in its order, then the names only `second` has; a name listed
// more than once gets one row with its last value, the one applying leaves. With a service,
// values get their units and differing rows are checked against the node's access and range
// (the node's pending value is restored afterwards, so nothing is sent).
std::vector<TCompareRow> CompareConfigurations(const TParameterTreeData& first, const TParameterTreeData& second,
                                               TParameterService* service = nullptr);

// The items of `from` whose rows are ticked, as a configuration of the same tree.
void TickedItems(const std::vector<TCompareRow>& rows, const TParameterTreeData& from, TParameterTreeData& into);

// "Name;Caption;File;Drive;Status" and one line per row that differs (all rows with `all`);
// fields with a ';', a '"' or a line break are quoted.
std::string CompareCsv(const std::vector<TCompareRow>& rows, bool all = false);

// Writes CompareCsv(rows) to the file `fileName`; "Could not write <file>" when it cannot.
void WriteCompareCsv(const std::vector<TCompareRow>& rows, const std::string& fileName);

// The class directory a configuration's first known item lies in, or nullptr.
TParameter* ClassDirOf(TParameterService& service, const TParameterTreeData& configuration);

// Reads the drive's side of a file and compares.
class TParameterCompareJob {
public:
  using TDone = std::function<void(std::vector<TCompareRow> rows)>;

  const char* ClassName() const { return "TParameterCompareJob"; }
  // Copies `file` and starts reading the class directory its parameters belong to; `done`
  // gets the rows once the drive answered.
  void Start(TParameterService& service, const TParameterTreeData& file, TDone done);
  bool Busy() const { return !drive_.Idle(); }

private:
  TParameterTreeData file_;
  TParameterTreeData drive_;
};

}  // namespace tolvek
