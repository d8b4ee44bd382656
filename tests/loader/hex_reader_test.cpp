// The HEX record decoder and the file reader: what a well-formed file yields, and every way a
// file is refused (the refusal comes at the damaged record, before its bytes are handed on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/hex_file_reader.h"
#include "loader/hex_record_decoder.h"

namespace tolvek::testing {
namespace {

// What the reader yields for a file: "D <address hex> <count>" per data record, "E" for the end
// record, "F <fault>" for a format error.
std::vector<std::string> Read(const std::string& text) {
  // OpenBytes makes the reader work on the text itself, with no file on disk.
  THexFileReader reader;
  reader.OpenBytes(text);
  std::vector<std::string> out;
  // The guard caps the loop at 100 results, so a reader that never returns end or error still lets
  // the test finish.
  for (int guard = 0; guard < 100; ++guard) {
    const THexFileReader::TResult result = reader.Next();
    if (result == THexFileReader::hfData) {
      char line[64];
      std::snprintf(line, sizeof line, "D %X %u", reader.Address(), reader.Count());
      out.push_back(line);
      continue;
    }
    // Reading stops at the first end record or format error; the fault is written out by its name.
    out.push_back(result == THexFileReader::hfEnd ? "E" : std::string("F ") + HexFaultName(reader.Fault()));
    break;
  }
  return out;
}

using Lines = std::vector<std::string>;

struct ReadCase {
  const char* what;
  std::string text;
  Lines expected;
};

// data2's checksum is $B8: 02+00+00+00+12+34 = $48, and -$48 = $B8. The extended record
// ":020000040012E8" makes the data at offset $0010 land at $120010.
TEST(HexReader, FilesAndTheirRecords) {
  const std::string data2 = ":020000001234B8";  // 2 bytes at 0000
  const std::string end = ":00000001FF";
  const ReadCase cases[] = {
      {"extended address, two data records, end", ":020000040012E8\r\n:0400100001020304E2\r\n:02001400AABB85\r\n" + end + "\r\n",
       {"D 120010 4", "D 120014 2", "E"}},
      {"LF line ends (Linux tools)", ":0400100001020304E2\n" + end + "\n", {"D 10 4", "E"}},
      {"lone CR line ends", ":0400100001020304E2\r" + end + "\r", {"D 10 4", "E"}},
      {"an end record without its line end is cut short", data2 + "\r\n" + end, {"D 0 2", "F end of file inside a record"}},
      {"anything after the end record is not read", data2 + "\n" + end + "\ngarbage", {"D 0 2", "E"}},
      {"empty data records are passed over", ":00001000F0\n" + end + "\n", {"E"}},
      {"empty file", "", {"F no end record"}},
      {"file ends before the end record", data2 + "\r\n", {"D 0 2", "F no end record"}},
      {"file ends inside a record", data2 + "\r\n:0200", {"D 0 2", "F end of file inside a record"}},
      {"damaged checksum", ":0400100001020304E3\n" + end, {"F checksum mismatch"}},
      {"damaged data byte", ":0400100001020305E2\n" + end, {"F checksum mismatch"}},
      {"lower-case hex digits", ":0400100001020a04e2\n" + end, {"F unexpected character"}},
      {"blank inside a record", ":04001000 01020304E2\n" + end, {"F unexpected character"}},
      {"blank line between records", data2 + "\n\n" + end, {"D 0 2", "F unexpected character"}},
      {"two LF after CR", data2 + "\r\n\n" + end, {"D 0 2", "F unexpected character"}},
      {"text before the colon", "x" + data2 + "\n" + end, {"F unexpected character"}},
      {"record of nine digits", ":000000010\n" + end, {"F record too short"}},
      {"line shorter than its length field", ":0400100001020304\n" + end, {"F length mismatch"}},
      {"line longer than its length field", ":020000001234B800\n" + end, {"F length mismatch"}},
      {"odd number of digits", ":020000001234B80\n" + end, {"F length mismatch"}},
      {"record type 05", ":0400000500001000E7\n" + end, {"F unknown record type"}},
      {"record type 02", ":020000021000EC\n" + end, {"F unknown record type"}},
      {"record type 03", ":0400000300001000E9\n" + end, {"F unknown record type"}},
      {"extended address of one byte", ":0100000412E9\n" + end, {"F bad extended address"}},
  };
  for (const ReadCase& c : cases) EXPECT_EQ(Read(c.text), c.expected) << c.what;
}

TEST(HexReader, DataBytesAndAddressesAcrossExtendedRecords) {
  THexFileReader reader;
  // With upper address $FFFF and offset $FFFE the first data lands at $FFFFFFFE. The next extended
  // record, $0001, moves the second data to $10000. The checksum of the second line is the negated
  // low byte of 02+FF+FE+00+A1+B2 = $352, giving $AE.
  reader.OpenBytes(":02000004FFFFFC\n:02FFFE00A1B2AE\n:020000040001F9\n:01000000C33C\n:00000001FF\n");
  ASSERT_EQ(reader.Next(), THexFileReader::hfData);
  EXPECT_EQ(reader.Address(), 0xFFFFFFFEu);
  EXPECT_EQ(reader.Data()[0], 0xA1);
  EXPECT_EQ(reader.Data()[1], 0xB2);
  ASSERT_EQ(reader.Next(), THexFileReader::hfData);
  EXPECT_EQ(reader.Address(), 0x10000u);
  EXPECT_EQ(reader.Data()[0], 0xC3);
  // Records() counts every record read so far, including the two extended address records, not
  // only the data records.
  EXPECT_EQ(reader.Records(), 4u);
  ASSERT_EQ(reader.Next(), THexFileReader::hfEnd);
  // After the end record, further calls keep answering hfEnd.
  EXPECT_EQ(reader.Next(), THexFileReader::hfEnd) << "the end stays the end";
}

TEST(HexReader, ProgressCountsTheBytesReadAndNeverDividesByZero) {
  THexFileReader reader;
  reader.OpenBytes("");
  // With an empty input the total is zero. Progress still answers 0, both before and after the
  // error.
  EXPECT_EQ(reader.Progress(), 0);
  EXPECT_EQ(reader.Next(), THexFileReader::hfError);
  EXPECT_EQ(reader.Progress(), 0);

  const std::string record = ":020000001234B8\n";  // 16 bytes
  reader.OpenBytes(record + record + record + ":00000001FF\n");
  ASSERT_EQ(reader.Next(), THexFileReader::hfData);
  // The input is 16 + 16 + 16 + 12 = 60 bytes. After the first record, including its LF, 16 bytes
  // have been consumed, so progress is 100 * 16 / 60, which is 26 in integer division.
  EXPECT_EQ(reader.Progress(), 100 * 16 / 60) << "up to and with the record's line end";
  while (reader.Next() == THexFileReader::hfData) {
  }
  EXPECT_GE(reader.Progress(), 98);
}

TEST(HexRecordDecoder, AFullLengthRecordFillsTheBufferAndAnOverlongOneIsStoppedAtOnce) {
  std::string record = ":FF000000";
  // Length $FF means 255 data bytes. The checksum is the negated low byte of $FF plus 255 times
  // $A5; the address and type fields add nothing.
  uint8_t sum = 0xFF;
  for (int i = 0; i < 255; ++i) {
    record += "A5";
    sum = static_cast<uint8_t>(sum + 0xA5);
  }
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02X", static_cast<uint8_t>(-sum));
  THexRecordDecoder decoder;
  THexRecordDecoder::TResult result = THexRecordDecoder::hrMore;
  for (char c : record + checksum + "\n") result = decoder.Feed(static_cast<uint8_t>(c));
  ASSERT_EQ(result, THexRecordDecoder::hrRecord);
  EXPECT_EQ(decoder.Record().Length, 255);
  EXPECT_EQ(decoder.Record().Data[254], 0xA5);

  // One byte more than the length field: refused at that byte, not at the line end.
  decoder.Reset();
  result = THexRecordDecoder::hrMore;
  size_t fedAtFailure = 0;
  // The length field says 1 byte: ":" plus 12 digits then ends at the checksum "BB". Characters 14
  // and 15 form one more byte, so the decoder refuses that record at character 15, before any line
  // end arrives.
  const std::string overlong = ":01000000AABB00";
  for (size_t i = 0; i < overlong.size() && result != THexRecordDecoder::hrError; ++i) {
    result = decoder.Feed(static_cast<uint8_t>(overlong[i]));
    fedAtFailure = i + 1;
  }
  EXPECT_EQ(result, THexRecordDecoder::hrError);
  EXPECT_EQ(decoder.Fault(), THexFault::LengthMismatch);
  EXPECT_EQ(fedAtFailure, 15u);
}

TEST(HexReader, ReadsAFileFromDiskAndRefusesAMissingOne) {
  THexFileReader reader;
  // Open reports a missing file by returning false instead of raising.
  EXPECT_FALSE(reader.Open("/nonexistent/file.h86"));
  const std::string path = ::testing::TempDir() + "/hex_reader_test.h86";
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Far more than one buffer, so that records straddle refills.
    for (int i = 0; i < 10000; ++i) std::fputs(":0400100001020304E2\r\n", f);
    std::fputs(":00000001FF\r\n", f);
    std::fclose(f);
  }
  ASSERT_TRUE(reader.Open(path));
  int records = 0;
  THexFileReader::TResult result;
  while ((result = reader.Next()) == THexFileReader::hfData) ++records;
  EXPECT_EQ(result, THexFileReader::hfEnd);
  EXPECT_EQ(records, 10000);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tolvek::testing
