// Decoding a long drive message log: raw records of the demo drive's four sources (values,
// bit flags, templates with decimal and hexadecimal placeholders, clock wraps) decoded into
// the message list with its duplicate check, at 100,000 and 200,000 records. The counter
// "records_per_s" is the decoding rate; after the runs the program times both sizes once more
// (best of five, in processor time) and prints the ratio of their per-record times, which is 1.0 for a decoder
// whose time grows linearly with the log.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>

#include "messages/message_list.h"
#include "messages/message_source.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace {

using namespace tolvek;

constexpr const char* kSources = R"([A
  [D /Name 'Drive' /Caption 'Drive' /SourceID 1 /MsgArr [A [D /MSGType 4 /RadioChildArray [A
    [R [D:MsgChild /Caption '' /Value 0 ] [A 'Power on' 1 ] ] [R @MsgChild [A 'Program started' 2 ] ]
    [R @MsgChild [A 'Program stopped' 4 ] ] [R @MsgChild [A 'Reset' 8 ] ] [R @MsgChild [A 'Login' 16 ] ] ] ] ] ]
  [D /Name 'Flash' /Caption 'Flash' /SourceID 2 /MsgArr [A [D /MSGType 4 /RadioChildArray [A
    [R @MsgChild [A 'Write refused at #1,1,HEX,0,0#:#0,1,HEX,0,0#, status #2,1,DEC,0,0#' 1 ] ]
    [R @MsgChild [A 'Sector erased at #1,1,HEX,0,0#:#0,1,HEX,0,0#' 2 ] ] ] ] ] ]
  [D /Name 'Clock' /Caption 'Clock' /SourceID 3 /MsgArr [A [D /MSGType 4 /RadioChildArray [A
    [R @MsgChild [A 'Clock wrapped' 1 ] ] ] ] ] ]
  [D /Name 'Motor' /Caption 'Motor' /SourceID 4 /MsgArr [A [D /MSGType 6 /CheckChildArray [A
    [R @MsgChild [A 'Overcurrent at #0,1,DEC,0,0# mA' 1 ] ] [R @MsgChild [A 'Overtemperature at #1,1,DEC,0,0# degC' 2 ] ]
    [R @MsgChild [A 'Following error' 4 ] ] ] ] ] ]
])";

TMessageSourceList Sources() {
  TMessageSourceList list;
  TRef<TSLObject> value = StrToObj(kSources);
  auto* elements = CastObj<TSLArray>(value.Get());
  for (int i = 0; i < elements->GetCount(); ++i)
    list.Add(TMessageSource(*CastObj<TSLDictionary>(elements->GetObjAtIndex(i))));
  return list;
}

void Put(TSLDictionary& record, const char* name, int64_t value) {
  TRef<TSLLongint> number = MakeRef<TSLLongint>(value);
  record.SetObjWithName(name, number.Get());
}

// `count` raw records as a reader hands them over, oldest first: one every 37 ms, a clock
// record at every wrap of the 32-bit clock (the log starts 40 minutes before the first one).
TRef<TSLArray> Records(int count, uint64_t& wraps) {
  TRef<TSLArray> records = MakeRef<TSLArray>();
  records->Reserve(count);
  uint64_t clock = (uint64_t{1} << 32) - 2'400'000;
  for (int i = 0; i < count; ++i) {
    const uint64_t before = clock;
    clock += 37;
    const bool wrapped = (before >> 32) != (clock >> 32);
    TRef<TSLDictionary> record = MakeRef<TSLDictionary>();
    static const int64_t kValues[][2] = {{1, 16}, {2, 1}, {4, 5}, {1, 2}, {4, 3}, {2, 2}, {1, 4}, {4, 7}};
    const int64_t id = wrapped ? 3 : kValues[i % 8][0];
    const int64_t value = wrapped ? 1 : kValues[i % 8][1];
    Put(*record, "ID", id);
    Put(*record, "TimeLow", static_cast<int64_t>(clock & 0xFFFF));
    Put(*record, "TimeHigh", static_cast<int64_t>((clock >> 16) & 0xFFFF));
    Put(*record, "MsgValue", value);
    TRef<TSLArray> ext = MakeRef<TSLArray>();
    for (int64_t word : {static_cast<int64_t>(i & 0xFFFF), int64_t{0x80}, int64_t{20 + i % 7}, int64_t{0}}) {
      TRef<TSLLongint> number = MakeRef<TSLLongint>(word);
      ext->Append(number.Get());
    }
    record->SetObjWithName("ExtArray", ext.Get());
    records->Append(record.Get());
  }
  wraps = clock >> 32;  // the clock's wraps at the newest record
  return records;
}

void DecodeLog(benchmark::State& state) {
  TMessageSourceList sources = Sources();
  uint64_t newestWraps = 0;
  TRef<TSLArray> records = Records(static_cast<int>(state.range(0)), newestWraps);
  size_t listed = 0;
  for (auto _ : state) {
    TMessageList messages;
    uint64_t wraps = newestWraps;
    DecodeMessageArray(*records, 0, sources, wraps, messages);
    listed = messages.Count();
    benchmark::DoNotOptimize(listed);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
  state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(DecodeLog)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Processor seconds per record for a log of `count` records, best of five: processor time, so
// that other work on a busy machine does not pass for the decoder's.
double PerRecord(int count) {
  TMessageSourceList sources = Sources();
  uint64_t newestWraps = 0;
  TRef<TSLArray> records = Records(count, newestWraps);
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    TMessageList messages;
    uint64_t wraps = newestWraps;
    const double start = ThreadSeconds();
    DecodeMessageArray(*records, 0, sources, wraps, messages);
    best = std::min(best, ThreadSeconds() - start);
  }
  return best / count;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double small = PerRecord(100'000);
  const double large = PerRecord(200'000);
  std::printf("per record: %.3f us at 100000, %.3f us at 200000; linearity ratio %.3f (1.0 = linear)\n",
              small * 1e6, large * 1e6, large / small);
  benchmark::Shutdown();
  return 0;
}
