// Decoding and encoding a ~20 MB configuration-shaped document in the text syntax, against
// RapidJSON (DOM parse, writer) and nlohmann::json on the same content as JSON, in one run.
// Counters: bytes_per_second (throughput) and peak_MB: how much the resident memory of a fresh
// process grows while it decodes the text and holds the result (measured in a child process
// per library, so that no allocator cache of an earlier run hides anything).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace {

using namespace tolvek;

// 20 << 20 is 20,971,520 bytes. Make stops adding devices once their summed encoded size reaches
// this, so the finished document is somewhat larger: the last device overshoots, and the outer
// wrapper is not counted.
constexpr size_t kTargetSize = 20u << 20;

// Builds the same document as a value graph and as JSON.
class TDocumentMaker {
public:
  // A fixed seed gives the same document on every run, and both forms are filled from the same
  // sequence of draws.
  TDocumentMaker() : random_(20261211) {}

  // Builds the value graph and the JSON in lockstep, one device at a time. Each device is encoded
  // once on its own only to measure it, so the size bound is reckoned in the text syntax, not in
  // JSON. The loop always makes at least one device.
  void Make(TRef<TSLDictionary>& value, nlohmann::json& json) {
    value = MakeRef<TSLDictionary>();
    json = nlohmann::json::object();
    TRef<TSLArray> devices = MakeRef<TSLArray>();
    nlohmann::json jsonDevices = nlohmann::json::array();
    TSLObjectText codec;
    size_t size = 0;
    for (int i = 0; size < kTargetSize; ++i) {
      TRef<TSLDictionary> device = MakeRef<TSLDictionary>();
      nlohmann::json jsonDevice = nlohmann::json::object();
      FillDevice(*device, jsonDevice, i);
      // Counts only each device's own encoding, so separators between devices are not included in
      // size.
      size += codec.ObjToStr(device.Get()).size();
      devices->Append(device.Get());
      jsonDevices.push_back(std::move(jsonDevice));
    }
    value->SetObjWithName("Devices", devices.Get());
    json["Devices"] = std::move(jsonDevices);
    value->SetStrWithName("Version", "1.4.2");
    json["Version"] = "1.4.2";
  }

private:
  // Both bounds are inclusive. Every call draws from the one engine, so the order of calls
  // throughout the maker determines the whole document.
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string Word() {
    static const char* const kParts[] = {"Max", "Min", "Velocity", "Current", "Gain", "Offset",
                                         "Limit", "Filter", "Time", "Position", "Ramp", "Mode",
                                         "Scale", "Error", "Window", "Speed", "Home", "Torque"};
    std::string word;
    // Joins 1 to 3 parts, e.g. "Max" + "Gain" gives "MaxGain"; indices 0..17 cover all 18 entries.
    for (int n = Between(1, 3); n > 0; --n) word += kParts[Between(0, 17)];
    return word;
  }

  std::string Text() {
    static const char* const kWords[] = {"axis", "drive", "linear", "motor", "encoder", "stage",
                                         "left", "right", "main", "spindle", "phase", "A"};
    std::string text;
    // Joins 1 to 4 words with single spaces; indices 0..11 cover all 12 entries.
    for (int n = Between(1, 4); n > 0; --n) {
      if (!text.empty()) text += ' ';
      text += kWords[Between(0, 11)];
    }
    return text;
  }

  // One scalar under `name`, in both forms.
  void AddScalar(TSLDictionary& dict, nlohmann::json& json, const std::string& name) {
    // Picks string, integer, double or boolean, each with equal odds.
    switch (Between(0, 3)) {
      case 0: {
        const std::string text = Text();
        dict.SetStrWithName(name, text);
        json[name] = text;
        break;
      }
      case 1: {
        const int64_t v = Between(-100000, 3000000);
        dict.SetInt64WithName(name, v);
        json[name] = v;
        break;
      }
      case 2: {
        // Dividing by 64 gives values from -7812.5 to 7812.5 in steps of 0.015625, all exactly
        // representable as doubles.
        const double v = Between(-500000, 500000) / 64.0;
        dict.SetDoubleWithName(name, v);
        json[name] = v;
        break;
      }
      default: {
        // The boolean is created as an object and stored with SetObjWithName; the JSON side takes
        // its plain value.
        TRef<TSLBoolean> b = MakeRef<TSLBoolean>(Between(0, 1) == 1);
        dict.SetObjWithName(name, b.Get());
        json[name] = b->GetValue();
      }
    }
  }

  // A dictionary of 10 to 50 keys, some holding nested dictionaries or arrays of records.
  void FillDict(TSLDictionary& dict, nlohmann::json& json, int depth) {
    // Word() yields letters only, so appending the key index k makes every name unique within one
    // dictionary, e.g. "Gain" + "7" gives "Gain7".
    const int keys = Between(10, 50);
    for (int k = 0; k < keys; ++k) {
      const std::string name = Word() + std::to_string(k);
      // With odds of 1 in 20 each, kind 0 nests a dictionary and kind 1 adds records. This happens
      // only below depth 3, so a device has at most four levels of dictionaries.
      const int kind = Between(0, 19);
      if (kind == 0 && depth < 3) {
        TRef<TSLDictionary> child = MakeRef<TSLDictionary>();
        nlohmann::json jsonChild = nlohmann::json::object();
        FillDict(*child, jsonChild, depth + 1);
        dict.SetObjWithName(name, child.Get());
        json[name] = std::move(jsonChild);
      } else if (kind == 1 && depth < 3) {
        AddRecords(dict, json, name);
      } else {
        AddScalar(dict, json, name);
      }
    }
  }

  // An array of dictionaries that share one set of keys.
  void AddRecords(TSLDictionary& dict, nlohmann::json& json, const std::string& name) {
    TRef<TSLArray> array = MakeRef<TSLArray>();
    nlohmann::json jsonArray = nlohmann::json::array();
    // Makes 3 to 20 records, each with the same keys "Index", "Label" and "Value".
    const int count = Between(3, 20);
    for (int r = 0; r < count; ++r) {
      TRef<TSLDictionary> record = MakeRef<TSLDictionary>();
      nlohmann::json jsonRecord = nlohmann::json::object();
      record->SetInt64WithName("Index", r);
      jsonRecord["Index"] = r;
      record->SetStrWithName("Label", Text());
      // Reads the label back from the record instead of calling Text() again; a second call would
      // draw new numbers and give a different string.
      jsonRecord["Label"] = record->GetStrWithName("Label");
      // Gives 0 to 1000 in steps of 0.001.
      const double value = Between(0, 1000000) / 1000.0;
      record->SetDoubleWithName("Value", value);
      jsonRecord["Value"] = value;
      array->Append(record.Get());
      jsonArray.push_back(std::move(jsonRecord));
    }
    dict.SetObjWithName(name, array.Get());
    json[name] = std::move(jsonArray);
  }

  void FillDevice(TSLDictionary& device, nlohmann::json& json, int index) {
    // Generated key names always end in a digit, so they never collide with "Name".
    device.SetStrWithName("Name", "Axis " + std::to_string(index));
    json["Name"] = "Axis " + std::to_string(index);
    FillDict(device, json, 0);
  }

  std::mt19937 random_;
};

struct TDocuments {
  std::string syntaxText;
  std::string jsonText;
};

const TDocuments& Documents() {
  // Builds both texts once, on the first call; later calls return the same object. The value graph
  // and the JSON tree are local to the lambda, so only the two strings outlive it.
  static const TDocuments documents = [] {
    TDocuments d;
    TRef<TSLDictionary> value;
    nlohmann::json json;
    TDocumentMaker().Make(value, json);
    d.syntaxText = ObjToStr(value.Get());
    d.jsonText = json.dump();
    TRefObjManager::Instance().ReleasePool();
    return d;
  }();
  return documents;
}

// A line "<key>: <n> kB" of /proc/self/status, in bytes.
double StatusBytes(const char* key) {
  // Matches key as a prefix of a line and parses the number after it; stod skips the padding and
  // stops at " kB". For example "VmRSS:   2048 kB" gives 2048 * 1024 = 2,097,152. Returns 0 if no
  // line matches.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key) + 1)) * 1024;
  return 0;
}

std::map<std::string, double>& PeakMB() {
  // Filled by MeasureAllMemory and read with operator[], which inserts 0 for a library never
  // measured.
  static std::map<std::string, double> peaks;
  return peaks;
}

// In a fresh process: decode the file with one library and print the growth of the peak
// resident memory in MB.
int MeasureMemory(const std::string& library, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  // The file is read before the baseline is taken, so the input text itself does not count as
  // growth.
  const std::string text = buffer.str();
  const double before = StatusBytes("VmRSS:");
  bool ok = false;
  if (library == "syntax") {
    TSLObjectText codec;
    TRef<TSLObject> value = codec.StrToObj(text);
    ok = value.Get() != nullptr;
  } else if (library == "rapidjson") {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    ok = doc.IsObject();
  } else if (library == "nlohmann") {
    nlohmann::json json = nlohmann::json::parse(text);
    ok = json.is_object();
  }
  // VmHWM is the process's peak resident size. Taking it after the decode, minus the resident size
  // just before, includes any transient peak during decoding. The result is printed in MiB. An
  // unknown library name still prints a figure, but the exit status is 1.
  std::printf("%f\n", (StatusBytes("VmHWM:") - before) / (1 << 20));
  return ok ? 0 : 1;
}

// One operation on a file, alone in ProfiledRun, so that an instruction counter can be limited
// to it (valgrind --tool=callgrind --toggle-collect=*ProfiledRun*) and ours compared with
// RapidJSON's on the same content: "decode" and "encode" read the text syntax file,
// "rapidjson-parse" and "rapidjson-write" the JSON file. An optional count repeats it, for a
// sampling profiler.
[[gnu::noinline]] bool ProfiledRun(const std::string& what, const std::string& text,
                                   TSLObjectText& codec, TSLObject* value,
                                   const rapidjson::Document& doc) {
  // Any other operation name returns false, so Profile exits with 1.
  if (what == "decode") {
    TRef<TSLObject> decoded = codec.StrToObj(text);
    return decoded.Get() != nullptr;
  }
  if (what == "encode") return !codec.ObjToStr(value).empty();
  if (what == "rapidjson-parse") {
    rapidjson::Document parsed;
    parsed.Parse(text.c_str(), text.size());
    return parsed.IsObject();
  }
  if (what == "rapidjson-write") {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return buffer.GetSize() > 0;
  }
  return false;
}

// The repeat count comes from atoi; 0 or a negative count runs nothing and returns 0.
int Profile(const std::string& what, const std::string& file, int repeat) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  // As in the benchmark, the codec is used once before (the encoder keeps its buffer).
  TSLObjectText codec;
  TRef<TSLObject> value;
  rapidjson::Document doc;
  if (what == "encode") {
    // Values decoded after earlier decodes, as in the benchmark, where they lie in memory in
    // the order the free lists hand them out rather than freshly carved.
    for (int i = 0; i < 3; ++i) codec.StrToObj(text);
    value = codec.StrToObj(text);
    codec.ObjToStr(value.Get());
  }
  // Only "rapidjson-write" needs a parsed document; for the other operations doc stays empty and
  // unused.
  if (what == "rapidjson-write") doc.Parse(text.c_str(), text.size());
  bool ok = true;
  // ProfiledRun is placed first so that it runs on every repeat, even after an earlier failure has
  // made ok false.
  for (int i = 0; i < repeat; ++i) ok = ProfiledRun(what, text, codec, value.Get(), doc) && ok;
  return ok ? 0 : 1;
}

void MeasureAllMemory() {
  const std::string syntaxFile = "/tmp/tolvek_syntax_bench.stx";
  const std::string jsonFile = "/tmp/tolvek_syntax_bench.json";
  std::ofstream(syntaxFile, std::ios::binary) << Documents().syntaxText;
  std::ofstream(jsonFile, std::ios::binary) << Documents().jsonText;
  char self[4096] = {};
  // readlink does not add a terminator, so the zeroed buffer and the size - 1 limit keep self
  // terminated. On failure the function returns early, PeakMB stays empty, and the counters read
  // 0.
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
  for (const char* library : {"syntax", "rapidjson", "nlohmann"}) {
    // Re-runs this same executable in --measure-memory mode, so each library is measured in its
    // own fresh process.
    const std::string command = std::string(self) + " --measure-memory=" + library + " " +
                                (std::strcmp(library, "syntax") == 0 ? syntaxFile : jsonFile);
    FILE* pipe = ::popen(command.c_str(), "r");
    double mb = -1;
    if (pipe) {
      // -1 marks a child that could not be started or printed no number.
      if (std::fscanf(pipe, "%lf", &mb) != 1) mb = -1;
      ::pclose(pipe);
    }
    PeakMB()[library] = mb;
  }
  std::remove(syntaxFile.c_str());
  std::remove(jsonFile.c_str());
}

void BM_SyntaxDecode(benchmark::State& state) {
  const std::string& text = Documents().syntaxText;
  // One codec serves every iteration, as in Profile, so any state it keeps carries over between
  // decodes.
  TSLObjectText codec;
  for (auto _ : state) {
    TRef<TSLObject> value = codec.StrToObj(text);
    benchmark::DoNotOptimize(value.Get());
  }
  // Throughput is iterations × input size; e.g. 50 iterations of a 21 MB text count as 1.05 GB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["peak_MB"] = PeakMB()["syntax"];
  state.counters["input_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_SyntaxEncode(benchmark::State& state) {
  const std::string& text = Documents().syntaxText;
  TSLObjectText codec;
  // Decoded once outside the timed loop; only ObjToStr is measured.
  TRef<TSLObject> value = codec.StrToObj(text);
  for (auto _ : state) {
    std::string out = codec.ObjToStr(value.Get());
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes are counted as the size of the original syntax text, not the size of the freshly encoded
  // string.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_RapidJsonParse(benchmark::State& state) {
  const std::string& text = Documents().jsonText;
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["peak_MB"] = PeakMB()["rapidjson"];
  state.counters["input_MB"] = static_cast<double>(text.size()) / (1 << 20);
}

void BM_RapidJsonWrite(benchmark::State& state) {
  const std::string& text = Documents().jsonText;
  rapidjson::Document doc;
  // Parsed once outside the loop, so only the writer is timed.
  doc.Parse(text.c_str(), text.size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = Documents().jsonText;
  for (auto _ : state) {
    nlohmann::json json = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(json.is_object());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["peak_MB"] = PeakMB()["nlohmann"];
}

void BM_NlohmannDump(benchmark::State& state) {
  const std::string& text = Documents().jsonText;
  nlohmann::json json = nlohmann::json::parse(text);
  for (auto _ : state) {
    std::string out = json.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Each benchmark runs for at least 2 seconds; decodes are registered before encodes.
BENCHMARK(BM_SyntaxDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SyntaxEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The console output, and at the end the figures against RapidJSON measured in this run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  // Color output is used only when stdout is a terminal.
  TRatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Skips aggregate rows and failed runs, and keeps only runs that report bytes_per_second.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto rate = run.counters.find("bytes_per_second");
      if (rate == run.counters.end()) continue;
      const std::string name = run.benchmark_name();
      // Keys the rate by the benchmark name up to the first '/', which drops the suffix the
      // options add, so Finalize can look it up by its plain name.
      rates_[name.substr(0, name.find('/'))] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto ratio = [&](const char* ours, const char* peer) {
      const auto a = rates_.find(ours);
      const auto b = rates_.find(peer);
      // Rates are bytes per second, so a value above 1 means ours is faster; e.g. 300 MB/s against
      // 400 MB/s gives 0.750. Returns -1 if either rate is missing or the peer's rate is not
      // positive.
      return a == rates_.end() || b == rates_.end() || b->second <= 0 ? -1.0
                                                                      : a->second / b->second;
    };
    double load[3] = {};
    // getloadavg returns -1 on failure; the printed load is then -1.
    if (::getloadavg(load, 3) < 0) load[0] = -1;
    std::printf("decode %.3f of RapidJSON (peak %.1f MB vs %.1f MB), encode %.3f of RapidJSON, "
                "decode %.2f of nlohmann::json; load average %.2f\n",
                ratio("BM_SyntaxDecode", "BM_RapidJsonParse"), PeakMB()["syntax"],
                PeakMB()["rapidjson"], ratio("BM_SyntaxEncode", "BM_RapidJsonWrite"),
                ratio("BM_SyntaxDecode", "BM_NlohmannParse"), load[0]);
  }

private:
  std::map<std::string, double> rates_;
};

}  // namespace

// Dispatches on argv before benchmark::Initialize, because the child and profiling flags are not
// benchmark flags and would otherwise be rejected as unrecognized. The offsets 17, 10 and 18 are
// the lengths of "--measure-memory=", "--profile=" and "--write-documents=", so argv[1] + 17 is
// the bare library name.
int main(int argc, char** argv) {
  if (argc == 3 && std::strncmp(argv[1], "--measure-memory=", 17) == 0)
    return MeasureMemory(argv[1] + 17, argv[2]);
  if ((argc == 3 || argc == 4) && std::strncmp(argv[1], "--profile=", 10) == 0)
    return Profile(argv[1] + 10, argv[2], argc == 4 ? std::atoi(argv[3]) : 1);
  // The documents as files, for --profile and --measure-memory.
  if (argc == 2 && std::strncmp(argv[1], "--write-documents=", 18) == 0) {
    const std::string prefix = argv[1] + 18;
    std::ofstream(prefix + ".stx", std::ios::binary) << Documents().syntaxText;
    std::ofstream(prefix + ".json", std::ios::binary) << Documents().jsonText;
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Runs before any benchmark so that the peak_MB counters and the final summary find their
  // figures in PeakMB; it also builds the shared documents in this process on first use.
  MeasureAllMemory();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
