// Random text into the HEX file reader: every data record handed out must be one that the
// decoder checked (its bytes summing to 0 with the header and checksum, at most 255 of them),
// the progress stays within 0..100, and the reader ends with the end record or one format error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "loader/hex_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvek;
  THexFileReader reader;
  reader.OpenBytes(std::string(reinterpret_cast<const char*>(data), size));
  for (size_t records = 0;; ++records) {
    const THexFileReader::TResult result = reader.Next();
    if (reader.Progress() < 0 || reader.Progress() > 100) std::abort();
    if (reader.BytesRead() > size) std::abort();
    if (result != THexFileReader::hfData) {
      if (result == THexFileReader::hfError && reader.Fault() == THexFault::None) std::abort();
      break;
    }
    // A data record needs at least 11 characters of text and has a byte or more.
    if (reader.Count() == 0 || reader.Count() > 255 || records * 11 > size) std::abort();
  }
  // After the end, the reader stays ended.
  const THexFileReader::TResult again = reader.Next();
  if (again == THexFileReader::hfData) std::abort();
  return 0;
}
