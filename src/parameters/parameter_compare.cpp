// Row-by-row comparison of parameter configurations.
#include "parameters/parameter_compare.h"

#include <fstream>
#include <map>

#include "devices/unit_manager.h"
#include "parameters/dir_parameters.h"
#include "parameters/parameter.h"
#include "parameters/parameter_service.h"
#include "platform/error.h"

namespace tolvek {

namespace {

// The unit comes from the node's SI value text, so "12" with unit "V" becomes "12 V". When the
// node raises (for example, it is not valid), the value is shown bare.
std::string WithUnit(const std::string& value, TParameter* node) {
  if (!node) return value;
  std::string text, unit;
  try {
    node->GetValueText(text, unit, usSI);
  } catch (const std::exception&) {
    unit.clear();
  }
  return unit.empty() ? value : value + " " + unit;
}

// Whether the drive would take `value` for `node`; the reason when not.
TCompareStatus Writability(TParameter& node, const std::string& value, std::string& reason) {
  // Read-only is decided before any parse. A node without a UPID cannot be written by UPID.
  if (!node.Writable() || node.UPID < 0) return TCompareStatus::ReadOnly;
  try {
    // The value is cut to 63 characters like any value text. Any parse message, whether range or
    // format, becomes the reason and makes the row OutOfRange.
    node.SetValueText(CutText(value, kValueTextLimit), usSI);
  } catch (const std::exception& failure) {
    reason = failure.what();
  }
  // The parse only fills the pending value; put the current one back so no later job sends it.
  if (node.IsValid()) {
    try {
      node.SetValueText(SiValueText(node), usSI);
    } catch (const std::exception&) {
    }
  }
  return reason.empty() ? TCompareStatus::Differs : TCompareStatus::OutOfRange;
}

std::string CsvField(const std::string& text) {
  // Inner quotes are doubled: a"b;c becomes "a""b;c".
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

const char* CompareStatusText(TCompareStatus status) {
  switch (status) {
    case TCompareStatus::Same: return "same";
    case TCompareStatus::Differs: return "differs";
    case TCompareStatus::MissingOnDrive: return "missing on drive";
    case TCompareStatus::MissingInFile: return "missing in file";
    case TCompareStatus::ReadOnly: return "read-only";
    case TCompareStatus::OutOfRange: return "out of range";
  }
  // This is reached only for a value outside the enumeration.
  return "";
}

std::vector<TCompareRow> CompareConfigurations(const TParameterTreeData& first, const TParameterTreeData& second,
                                               TParameterService* service) {
  // A name listed twice is written twice when applied, so its last value is the one that
  // counts on either side; it gets one row, where the name first appears.
  std::map<std::string, const TParameterDataItem*> firsts, seconds;
  // A later item overwrites an earlier one, so each map holds the last item of a name. If X=1 then
  // X=2 are listed, X's row stands where X first appears and carries 2.
  for (const TParameterDataItem& item : first.Items) firsts[item.Name] = &item;
  for (const TParameterDataItem& item : second.Items) seconds[item.Name] = &item;
  std::map<std::string, bool> listed;
  std::vector<TCompareRow> rows;
  for (const TParameterDataItem& occurrence : first.Items) {
    // listed is shared with the second loop, so names of first get no second row there.
    if (!listed.emplace(occurrence.Name, true).second) continue;
    const TParameterDataItem& item = *firsts[occurrence.Name];
    TParameter* node = service ? service->FindParameter(item.Name) : nullptr;
    TCompareRow row;
    row.Name = item.Name;
    row.Caption = node ? node->Caption : item.Caption;
    row.First = WithUnit(item.Data, node);
    auto other = seconds.find(item.Name);
    // With a service, a name the device does not know counts as missing on the drive even when
    // second lists it, and Second stays empty.
    if (other == seconds.end() || (service && !node)) {
      row.Status = TCompareStatus::MissingOnDrive;
    } else {
      row.Second = WithUnit(other->second->Data, node);
      // The raw texts are compared without units, so "1.0" and "1" differ.
      if (other->second->Data == item.Data) row.Status = TCompareStatus::Same;
      else if (node) row.Status = Writability(*node, item.Data, row.Reason);
      else row.Status = TCompareStatus::Differs;
    }
    // Only Differs starts ticked. ReadOnly, OutOfRange and the missing rows start unticked.
    row.Ticked = row.Status == TCompareStatus::Differs;
    rows.push_back(std::move(row));
  }
  for (const TParameterDataItem& occurrence : second.Items) {
    if (!listed.emplace(occurrence.Name, true).second) continue;
    const TParameterDataItem& item = *seconds[occurrence.Name];
    TParameter* node = service ? service->FindParameter(item.Name) : nullptr;
    TCompareRow row;
    row.Name = item.Name;
    row.Caption = node ? node->Caption : item.Caption;
    row.Second = WithUnit(item.Data, node);
    // These rows have no value of the first side to apply, and TickedItems only takes items of
    // `from`.
    row.Status = TCompareStatus::MissingInFile;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Items keep the order of `from`, and every occurrence of a ticked name is kept, so applying
// writes them as the file would.
void TickedItems(const std::vector<TCompareRow>& rows, const TParameterTreeData& from, TParameterTreeData& into) {
  std::map<std::string, bool> ticked;
  for (const TCompareRow& row : rows)
    if (row.Ticked) ticked[row.Name] = true;
  into.Clear();
  into.TreeName = from.TreeName;
  for (const TParameterDataItem& item : from.Items)
    if (ticked.count(item.Name)) into.Items.push_back(item);
}

std::string CompareCsv(const std::vector<TCompareRow>& rows, bool all) {
  std::string text = "Name;Caption;File;Drive;Status\n";
  for (const TCompareRow& row : rows) {
    // By default only rows whose status is not Same are written.
    if (!all && !row.Different()) continue;
    std::string status = CompareStatusText(row.Status);
    if (!row.Reason.empty()) status += ": " + row.Reason;
    text += CsvField(row.Name) + ';' + CsvField(row.Caption) + ';' + CsvField(row.First) + ';' +
            CsvField(row.Second) + ';' + CsvField(status) + '\n';
  }
  return text;
}

void WriteCompareCsv(const std::vector<TCompareRow>& rows, const std::string& fileName) {
  // Binary mode keeps the '\n' line ends as they are, and trunc replaces an existing file.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  out << CompareCsv(rows);
  // A file that could not be opened also leaves the stream failed, and so it raises here as well.
  if (!out.flush()) throw EError("Could not write " + fileName);
}

TParameter* ClassDirOf(TParameterService& service, const TParameterTreeData& configuration) {
  for (const TParameterDataItem& item : configuration.Items) {
    TParameter* node = service.FindParameter(item.Name);
    // Items the device does not know are skipped. The first known item decides the directory,
    // found by walking up through its parents.
    for (; node; node = node->Parent())
      if (dynamic_cast<TClassDirParameter*>(node)) return node;
  }
  return nullptr;
}

void TParameterCompareJob::Start(TParameterService& service, const TParameterTreeData& file, TDone done) {
  // The busy check comes before file_ is overwritten, so a read that is still running keeps its
  // data.
  if (!drive_.Idle()) throw EError(std::string(ClassName()) + ".Start: busy");
  TParameter* dir = ClassDirOf(service, file);
  if (!dir) throw EError(std::string(ClassName()) + ".Start: no parameter of the file is known to the device");
  file_.Clear();
  file_.TreeName = file.TreeName;
  file_.Items = file.Items;
  // The callback holds this and the service by reference, so both must live until the drive
  // answers. The file is First and the drive Second, as in the CSV's "File;Drive" columns.
  drive_.GetData(service, *dir, [this, &service, done = std::move(done)] {
    std::vector<TCompareRow> rows = CompareConfigurations(file_, drive_, &service);
    if (done) done(std::move(rows));
  });
}

}  // namespace tolvek
