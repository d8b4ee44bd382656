// Reads an Intel HEX file record by record through a buffer: data records come out with their
// full address (the 16-bit address plus the last extended address), extended-address records
// are taken in on the way, and everything that is not a well-formed file of record types 00, 01
// and 04 ending in an end record is one format error.
//
// Single-threaded; the reader owns its file descriptor and closes it when it goes or on Close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loader/hex_record_decoder.h"

namespace tolvek {

class THexFileReader {
public:
  enum TResult : uint8_t {
    hfData,   // Address(), Data() and Count() describe a data record
    hfEnd,    // the end record
    hfError,  // a format error (Fault() says which); also a file that ends before its end record
  };

  THexFileReader() = default;
  ~THexFileReader();
  THexFileReader(const THexFileReader&) = delete;
  THexFileReader& operator=(const THexFileReader&) = delete;

  // Opens `path` for reading; false when it cannot be opened.
  bool Open(const std::string& path);
  // Reads from bytes held in memory instead of a file (the fuzz target and tests).
  void OpenBytes(std::string bytes);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || memory_; }

  // The next data record or the end record.
  TResult Next();

  uint32_t Address() const { return address_; }
  const uint8_t* Data() const { return decoder_.Record().Data.data(); }
  uint32_t Count() const { return decoder_.Record().Length; }
  THexFault Fault() const { return fault_; }
  // Records read so far, the extended-address records included.
  uint32_t Records() const { return records_; }
  // Bytes of the file consumed so far, and the file's size when it was opened.
  uint64_t BytesRead() const { return consumed_; }
  uint64_t Size() const { return size_; }
  // Bytes consumed × 100 / size, 0..100; 0 for an empty file.
  int Progress() const;

private:
  // Refills the buffer; false at the end of the file.
  bool Fill();
  TResult Error(THexFault fault);

  int fd_ = -1;
  bool memory_ = false;
  std::vector<uint8_t> buffer_;
  size_t position_ = 0;
  size_t filled_ = 0;
  uint64_t consumed_ = 0;
  uint64_t size_ = 0;
  uint32_t extended_ = 0;
  uint32_t address_ = 0;
  uint32_t records_ = 0;
  bool ended_ = false;
  THexFault fault_ = THexFault::None;
  THexRecordDecoder decoder_;
};

}  // namespace tolvek
