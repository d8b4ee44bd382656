// Fuzz target for parameter configuration files: decodes arbitrary bytes as such a file and reads
// its configuration. Checks that
// - every failure carries a message;
// - a configuration read, written and read again gives the same tree name and items;
// - compared with itself, every row is the same, and no row is left for the CSV;
// - compared with an empty configuration, the CSV of all rows reads back (quoting and all) as
//   one record of five fields per row, with the row's name and caption.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "break_cycles.h"
#include "parameters/parameter_compare.h"
#include "parameters/parameter_tree_data.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/sl_dictionary.h"

namespace {

using namespace tolvek;

// Reads ';'-separated records with '"' quoting (a doubled quote inside a quoted field).
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') field += c;
      else if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      fields.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(fields));
      fields.clear();
    } else {
      field += c;
    }
  }
  if (quoted || !field.empty() || !fields.empty()) std::abort();  // every record ends with its line
  return records;
}

bool SameItems(const TParameterTreeData& a, const TParameterTreeData& b) {
  if (a.TreeName != b.TreeName || a.Items.size() != b.Items.size()) return false;
  for (size_t i = 0; i < a.Items.size(); ++i)
    if (a.Items[i].Name != b.Items[i].Name || a.Items[i].Caption != b.Items[i].Caption ||
        a.Items[i].Data != b.Items[i].Data)
      return false;
  return true;
}

void Check(TSLObjectText& codec, TSLDictionary& root) {
  TParameterTreeData file;
  try {
    file.ReadFrom(root);
  } catch (const EError& failure) {
    if (std::string(failure.what()).empty()) std::abort();
    return;
  }

  TRef<TSLDictionary> written = MakeRef<TSLDictionary>();
  file.WriteTo(*written);
  std::string text;
  try {
    text = codec.ObjToStr(written.Get());
  } catch (const EError&) {
    text.clear();  // a text the syntax cannot write
  }
  if (!text.empty()) {
    TRef<TSLObject> again = codec.StrToObj(text);
    TParameterTreeData reread;
    reread.ReadFrom(*CastObj<TSLDictionary>(again.Get()));
    if (!SameItems(file, reread)) std::abort();
  }

  const std::vector<TCompareRow> same = CompareConfigurations(file, file);
  for (const TCompareRow& row : same)
    if (row.Different()) std::abort();
  if (CompareCsv(same) != "Name;Caption;File;Drive;Status\n") std::abort();

  TParameterTreeData empty;
  const std::vector<TCompareRow> rows = CompareConfigurations(file, empty);
  const auto records = ReadCsv(CompareCsv(rows, true));
  if (records.size() != rows.size() + 1) std::abort();
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& record = records[i + 1];
    if (record.size() != 5 || record[0] != rows[i].Name || record[1] != rows[i].Caption) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TSLObjectText* codec = new TSLObjectText();
  TRef<TSLObject> root;
  try {
    root = codec->StrToObj(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EError& failure) {
    if (std::string(failure.what()).empty()) std::abort();
    TRefObjManager::Instance().ReleasePool();
    return 0;
  }
  if (auto* dictionary = dynamic_cast<TSLDictionary*>(root.Get())) Check(*codec, *dictionary);
  if (root) fuzz::BreakCycles(root.Get());
  TRefObjManager::Instance().ReleasePool();
  return 0;
}
