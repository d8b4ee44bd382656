// Reading the parameter records of the tree files into the drive's UPID table.
#include "drive_parameters.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "drive_model.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"

namespace tolvek {

namespace {

// How a class's value is laid out. vkNone classes hold no value, so LoadTreeFile never adds them
// as parameters.
enum TValueKind { vkInteger, vkBool, vkString, vkWord, vkBitWord, vkNone };

// The registry's class names and how each one's value travels. Classes not listed here are
// unknown to the PC as well, which refuses the whole tree.
struct TClassInfo {
  const char* name;
  TValueKind kind;
  size_t size;    // value bytes of fixed-size classes
  bool isSigned;  // whether the default is kept in its full width (SInt48)
};

// Looked up by exact class name. String and CapDir have size 0 because each record's MaxSize sets
// their size.
constexpr TClassInfo Classes[] = {
    {"UInt16", vkInteger, 2, false},     {"SInt16", vkInteger, 2, true},
    {"UInt32", vkInteger, 4, false},     {"SInt32", vkInteger, 4, true},
    {"UInt48", vkInteger, 6, false},     {"SInt48", vkInteger, 6, true},
    {"Directory", vkNone, 0, false},     {"Bool16", vkBool, 2, false},
    {"String", vkString, 0, false},      {"CheckDir16", vkWord, 2, false},
    {"CheckChild", vkNone, 0, false},    {"RadioDir16", vkWord, 2, false},
    {"RadioChild", vkNone, 0, false},    {"ClassDir", vkNone, 0, false},
    {"EnumDir16", vkWord, 2, false},     {"EnumChild", vkNone, 0, false},
    {"RadioDirBit", vkBitWord, 2, false}, {"RadioChildBit", vkNone, 0, false},
    {"CapDir", vkString, 0, false},
};

const TClassInfo* FindClass(const std::string& name) {
  for (const TClassInfo& info : Classes)
    if (name == info.name) return &info;
  return nullptr;
}

// Writes `width` bytes, least significant first, and drops higher bytes: -1 with width 2 gives FF
// FF.
std::vector<uint8_t> LittleEndian(uint64_t value, size_t width) {
  std::vector<uint8_t> out(width);
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  return out;
}

// Typed reading of one record; every failure names the file and the record.
class TRecordReader {
public:
  // Keeps a reference to the record, so it must not outlive it; `where` prefixes every failure
  // message.
  TRecordReader(TSLRecord& record, std::string where) : record_(record), where_(std::move(where)) {}

  // The key must exist, hold an integer and lie within low..high inclusive; any failure raises
  // EError through Fail.
  int64_t Int(const char* key, int64_t low, int64_t high) const {
    const auto* value = dynamic_cast<TSLLongint*>(Get(key));
    if (!value) Fail(StrFormat("/%s is not an integer", key));
    if (value->GetInt64() < low || value->GetInt64() > high)
      Fail(StrFormat("/%s %d is outside %d..%d", key, value->GetInt64(), low, high));
    return value->GetInt64();
  }
  std::string Text(const char* key) const {
    const auto* value = dynamic_cast<TSLString*>(Get(key));
    if (!value) Fail(StrFormat("/%s is not a string", key));
    return value->GetText();
  }
  [[noreturn]] void Fail(const std::string& what) const { throw EError(where_ + ": " + what); }

private:
  TSLObject* Get(const char* key) const {
    if (!record_.Known(key)) Fail(StrFormat("has no /%s", key));
    return record_.GetObjWithName(key);
  }
  TSLRecord& record_;
  std::string where_;
};

// The smallest bit count, from 1 to 16, that holds value: 0 and 1 need 1, 5 needs 3, 8 needs 4.
int BitsFor(int64_t value) {
  int bits = 1;
  while (bits < 16 && (value >> bits) != 0) ++bits;
  return bits;
}

}  // namespace

// byUpid_ maps each UPID to its position in parameters_. The duplicate check happens in emplace
// before the push, so a refused parameter leaves the table as it was.
void TParameterTable::Add(TDriveParameter parameter) {
  const auto [at, added] = byUpid_.emplace(parameter.upid, parameters_.size());
  if (!added)
    throw EError(StrFormat("UPID %d of '%s' is already the UPID of '%s'", parameter.upid,
                           parameter.name, parameters_[at->second].name));
  parameters_.push_back(std::move(parameter));
}

// The pointer refers into parameters_, so a later Add that grows the vector may invalidate it.
const TDriveParameter* TParameterTable::Find(uint16_t upid) const {
  const auto at = byUpid_.find(upid);
  return at == byUpid_.end() ? nullptr : &parameters_[at->second];
}

// Decoding errors are rewrapped with the file name, and a tree without /ParameterArray adds
// nothing. Records are gathered in `added` and entered into the table only after all were read, so
// a failure while reading changes nothing. A failure in the final loop keeps the parameters added
// before it.
void TParameterTable::LoadTreeFile(const std::string& fileName) {
  const std::string where = StrFormat("parameter tree '%s'", fileName);
  TRef<TSLObject> root;
  try {
    TSLObjectText text;
    root = text.DecodeFile(fileName);
  } catch (const EError& e) {
    throw EError(where + ": " + e.Message());
  }
  auto* tree = dynamic_cast<TSLDictionary*>(root.Get());
  if (!tree) throw EError(where + ": is not a dictionary");
  if (!tree->Known("ParameterArray")) return;
  auto* records = dynamic_cast<TSLArray*>(tree->GetObjWithName("ParameterArray"));
  if (!records) throw EError(where + ": /ParameterArray is not an array");

  // The bit field of a RadioDirBit grows with the values of the children that follow it.
  std::optional<size_t> bitGroup;
  int64_t bitGroupLevel = 0;
  std::vector<TDriveParameter> added;
  for (int32_t i = 0; i < records->GetCount(); ++i) {
    auto* record = dynamic_cast<TSLRecord*>(records->GetObjAtIndex(i));
    if (!record) throw EError(StrFormat("%s: element %d is not a record", where, i + 1));
    const TRecordReader r(*record, StrFormat("%s, record %d", where, i + 1));
    const TClassInfo* info = FindClass(record->GetTypeName());
    if (!info) r.Fail(StrFormat("unknown parameter class '%s'", record->GetTypeName()));
    // Every record needs Level and Name, including records without a value.
    const int64_t level = r.Int("Level", 1, 255);
    const std::string name = r.Text("Name");
    // A record at the group's level or shallower ends the group, so only records nested below the
    // RadioDirBit can widen it.
    if (bitGroup && level <= bitGroupLevel) bitGroup.reset();
    if (info->kind == vkNone) {
      // Only direct children widen the field: a ChildValue of 5 makes it at least 3 bits. The
      // group is held by index because `added` can grow and move while its children are read.
      if (bitGroup && level == bitGroupLevel + 1 && record->GetTypeName() == "RadioChildBit") {
        TDriveParameter& group = added[*bitGroup];
        const int bits = BitsFor(r.Int("ChildValue", 0, 0xFFFF));
        group.bitWidth = static_cast<uint8_t>(std::max<int>(group.bitWidth, bits));
        // The widened field must still end within the 16-bit word, in RAM and in ROM.
        if (group.ramBit + group.bitWidth > 16 || group.romBit + group.bitWidth > 16)
          r.Fail(StrFormat("/ChildValue does not fit the bit field of '%s'", group.name));
      }
      continue;
    }
    // UPID is 32-bit in the file but travels as two bytes; -1 means the node is never sent.
    const int64_t upid = r.Int("UPID", -1, 0xFFFF);
    // A node with UPID -1 is not added, and a RadioDirBit skipped this way opens no group.
    if (upid < 0) continue;
    TDriveParameter p;
    p.upid = static_cast<uint16_t>(upid);
    p.name = name;
    p.className = record->GetTypeName();
    p.addrUsage = static_cast<uint16_t>(r.Int("AddrUsage", 0, 0xFFFF));
    p.ramAddress = static_cast<uint32_t>(r.Int("RamAddress", 0, 0xFFFFFFFF));
    p.romAddress = static_cast<uint32_t>(r.Int("RomAddress", 0, 0xFFFFFFFF));
    switch (info->kind) {
      case vkInteger: {
        p.size = info->size;
        // The default may be any 64-bit value; LittleEndian keeps its low size bytes, so an SInt16
        // default of -1 becomes FF FF.
        int64_t value = r.Int("DefValue", INT64_MIN, INT64_MAX);
        // UInt48 takes the low 48 bits of its default, as the PC does: a counter's default above
        // 2^32 must not lose its high word.
        if (info->size == 6 && !info->isSigned) value &= 0xFFFFFFFFFFFF;
        p.defaultValue = LittleEndian(static_cast<uint64_t>(value), p.size);
        break;
      }
      case vkWord:
        p.size = 2;
        p.defaultValue = LittleEndian(static_cast<uint64_t>(r.Int("DefValue", INT64_MIN, INT64_MAX)), 2);
        break;
      case vkBool:
      case vkBitWord: {
        p.size = 2;
        p.layout = info->kind == vkBool ? TParameterLayout::plBit : TParameterLayout::plBits;
        p.ramBit = static_cast<uint8_t>(r.Int("RamBitAddr", 0, 15));
        p.romBit = static_cast<uint8_t>(r.Int("RomBitAddr", 0, 15));
        const int64_t value = r.Int("DefValue", INT64_MIN, INT64_MAX);
        // A Bool16 default becomes 0 or 1. A RadioDirBit default keeps its low two bytes and is
        // checked against the field width once all children are read.
        p.defaultValue = LittleEndian(info->kind == vkBool ? value != 0 : static_cast<uint64_t>(value), 2);
        break;
      }
      case vkString: {
        p.layout = TParameterLayout::plString;
        p.size = static_cast<size_t>(r.Int("MaxSize", 1, 255));
        // CapDir holds back one byte of the field, so MaxSize 10 allows 9 characters; longer
        // defaults are cut to maxText.
        p.maxText = p.className == "CapDir" ? p.size - 1 : p.size;
        std::string text = r.Text("DefValue");
        text.resize(std::min(text.size(), p.maxText));
        p.defaultValue.assign(text.begin(), text.end());
        break;
      }
      case vkNone:
        break;
    }
    if (info->kind == vkBitWord) {
      // The index is taken before the push, so it names this parameter's own entry.
      bitGroup = added.size();
      bitGroupLevel = level;
    }
    added.push_back(std::move(p));
  }
  // A bit field's default must fit the field its children gave it.
  for (TDriveParameter& p : added) {
    // Example: a 2-bit field with default 4 gives 4 >> 2 = 1 and fails.
    if (p.layout == TParameterLayout::plBits &&
        (p.defaultValue[0] | p.defaultValue[1] << 8) >> p.bitWidth != 0)
      throw EError(StrFormat("%s: the default of '%s' does not fit its %d-bit field", where, p.name, p.bitWidth));
    try {
      Add(std::move(p));
    } catch (const EError& e) {
      throw EError(where + ": " + e.Message());
    }
  }
}

// Joins the node's name, subName, version and subVersion, then appends _extra when extra is set:
// "Main", "Io", 3 and 1 give Main_Io_V3S1.
std::string ModuleName(const TInfoNode& node) {
  std::string name = StrFormat("%s_%s_V%dS%d", node.name, node.subName, node.version, node.subVersion);
  if (!node.extra.empty()) name += "_" + node.extra;
  return name;
}

// Only type-5 nodes name a file, dir/<ModuleName>.IN2. Missing files are appended to `missing`,
// which is not cleared, and skipped. All found files fill one table, so a UPID used by two modules
// fails here, as does any other error in a file.
TParameterTable LoadModuleParameters(const std::string& dir, const std::vector<TInfoNode>& nodes,
                                     std::vector<std::string>& missing) {
  TParameterTable table;
  for (const TInfoNode& node : nodes) {
    if (node.type != 5) continue;
    const std::string file = (std::filesystem::path(dir) / (ModuleName(node) + ".IN2")).string();
    if (!std::filesystem::exists(file)) {
      missing.push_back(file);
      continue;
    }
    table.LoadTreeFile(file);
  }
  return table;
}

}  // namespace tolvek
