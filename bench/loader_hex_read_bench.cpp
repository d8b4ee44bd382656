// Reading a 12 MB Intel HEX file into a binary image: the loader's HEX reader (every record's
// checksum checked, the image written to a file) against "objcopy -I ihex -O binary" and, when
// installed, "srec_cat -intel ... -binary" on the same file in the same run. The counter "MB_per_s"
// counts HEX text read per second; after the runs the program times each once more (best of
// three) and prints the reader's speed as a multiple of each peer's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "loader/hex_file_reader.h"

namespace {

using namespace tolvek;

// Generation stops at the first record that brings the text to at least this size, so the file
// ends slightly larger.
constexpr size_t kFileBytes = 12'000'000;

// mkdtemp runs once, and its result is cached in a function static; if it fails, "/tmp" is used.
std::string Directory() {
  static const std::string dir = [] {
    char name[] = "/tmp/tolvek-hex-bench-XXXXXX";
    return std::string(::mkdtemp(name) ? name : "/tmp");
  }();
  return dir;
}

// The file is generated on first call and reused by every reader and peer afterwards.
const std::string& HexFile() {
  static const std::string path = [] {
    const std::string file = Directory() + "/image.h86";
    std::string text;
    text.reserve(kFileBytes + 64);
    const char digits[] = "0123456789ABCDEF";
    auto put = [&](uint8_t byte) {
      text.push_back(digits[byte >> 4]);
      text.push_back(digits[byte & 15]);
    };
    uint32_t state = 0x9E3779B9u;
    // Each data record is 45 characters: colon, count, address, type, 32 data digits, checksum and
    // CRLF. So 12 MB holds about 266,667 records of 16 bytes.
    for (uint32_t address = 0; text.size() < kFileBytes; address += 16) {
      // At every 64 KiB boundary, including address 0, a type 04 record gives the upper 16 address
      // bits. For example, address 0x10000 gives bytes 02 0000 04 0001, whose sum is 7, so the
      // checksum is 0xF9.
      if ((address & 0xFFFF) == 0) {
        const uint8_t upper[] = {2, 0, 0, 4, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)};
        uint8_t sum = 0;
        text.push_back(':');
        for (uint8_t b : upper) put(b), sum = static_cast<uint8_t>(sum + b);
        // The two's complement makes all the record's bytes sum to 0 modulo 256.
        put(static_cast<uint8_t>(-sum));
        text += "\r\n";
      }
      // The checksum starts with the count and both address bytes; type 0 adds nothing.
      uint8_t sum = static_cast<uint8_t>(16 + (address >> 8 & 0xFF) + (address & 0xFF));
      text.push_back(':');
      put(16);
      put(static_cast<uint8_t>(address >> 8));
      put(static_cast<uint8_t>(address));
      put(0);
      for (int i = 0; i < 16; ++i) {
        // A xorshift step from a fixed seed produces the same file contents on every run.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const uint8_t byte = static_cast<uint8_t>(state);
        put(byte);
        sum = static_cast<uint8_t>(sum + byte);
      }
      put(static_cast<uint8_t>(-sum));
      text += "\r\n";
    }
    // This is the end-of-file record.
    text += ":00000001FF\r\n";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
    return file;
  }();
  return path;
}

// The generated file's actual size is used for the MB/s figures.
size_t FileSize() {
  FILE* f = std::fopen(HexFile().c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  return static_cast<size_t>(size);
}

// The reader's side of the comparison: the same work the peers do, HEX text to a binary file.
void ReadWithTolvek() {
  THexFileReader reader;
  if (!reader.Open(HexFile())) std::abort();
  std::vector<uint8_t> image;
  THexFileReader::TResult result;
  // The image grows to the end of each data record, and new bytes are filled with 0xFF, so gaps
  // read as 0xFF.
  while ((result = reader.Next()) == THexFileReader::hfData) {
    const size_t end = size_t{reader.Address()} + reader.Count();
    if (image.size() < end) image.resize(end, 0xFF);
    std::copy_n(reader.Data(), reader.Count(), image.begin() + reader.Address());
  }
  // Any result other than the end record stops the program.
  if (result != THexFileReader::hfEnd) std::abort();
  // Writing the image out matches the peers, which also produce a binary file.
  FILE* out = std::fopen((Directory() + "/tolvek.bin").c_str(), "wb");
  std::fwrite(image.data(), 1, image.size(), out);
  std::fclose(out);
}

// command -v exits with status 0 when the program is found on the shell's path.
bool HaveProgram(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

void RunCommand(const std::string& command) {
  // A failing command stops the program instead of yielding a timing.
  if (std::system(command.c_str()) != 0) std::abort();
}

void ReadWithObjcopy() { RunCommand("objcopy -I ihex -O binary " + HexFile() + " " + Directory() + "/objcopy.bin"); }

void ReadWithSrecCat() {
  RunCommand("srec_cat " + HexFile() + " -intel -o " + Directory() + "/srec_cat.bin -binary");
}

void Measure(benchmark::State& state, const std::function<void()>& read) {
  for (auto _ : state) read();
  // The counter holds the total HEX bytes read across all iterations as a rate, giving megabytes
  // (1e6 bytes) per second.
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(FileSize()) * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
}

void BM_TolvekHexReader(benchmark::State& state) { Measure(state, ReadWithTolvek); }
void BM_Objcopy(benchmark::State& state) { Measure(state, ReadWithObjcopy); }
void BM_SrecCat(benchmark::State& state) {
  if (!HaveProgram("srec_cat")) {
    state.SkipWithError("srec_cat is not installed (scripts/deps installs srecord)");
    return;
  }
  Measure(state, ReadWithSrecCat);
}

BENCHMARK(BM_TolvekHexReader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Objcopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SrecCat)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shortest of three runs is kept, starting from a sentinel of 1e9 seconds.
double BestSeconds(const std::function<void()>& read) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    read();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double megabytes = static_cast<double>(FileSize()) / 1e6;
  const double tolvek = BestSeconds(ReadWithTolvek);
  const double objcopy = BestSeconds(ReadWithObjcopy);
  // The multiple is the peer's time over the reader's, so 0.6 s against 0.2 s prints 3.00x.
  std::printf("HEX file %.1f MB: reader %.1f MB/s, objcopy %.1f MB/s: %.2fx objcopy\n", megabytes, megabytes / tolvek,
              megabytes / objcopy, objcopy / tolvek);
  if (HaveProgram("srec_cat")) {
    const double srec = BestSeconds(ReadWithSrecCat);
    std::printf("srec_cat %.1f MB/s: reader %.2fx srec_cat\n", megabytes / srec, srec / tolvek);
  }
  // The peers and the reader must have made the same image.
  RunCommand("cmp -s " + Directory() + "/tolvek.bin " + Directory() + "/objcopy.bin");
  // The generated file and all outputs are removed only after the comparison.
  RunCommand("rm -rf " + Directory());
  return 0;
}
