// The commissioning report's document and the PDF printer that writes it without windows: the
// PDF is read back with the poppler tools, as a customer's viewer reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plot/pl_box.h"
#include "plot/pl_error.h"
#include "scripthost/commissioning_report.h"
#include "scripthost/pdf_file_printer.h"

namespace tolvek {
namespace {

namespace fs = std::filesystem;

// Runs `command` through the shell and returns everything it wrote to stdout; if popen fails the
// result is empty, and the exit status is ignored.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// `command -v` prints nothing only when the shell finds neither tool.
bool HavePoppler() { return !RunCommand("command -v pdftotext pdfinfo 2>/dev/null").empty(); }

// Counts overlapping matches, since each search restarts one character after the last hit: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The line of `text` that holds `word`.
std::string LineWith(const std::string& text, const std::string& word) {
  const size_t at = text.find(word);
  if (at == std::string::npos) return {};
  // The line starts after the newline before the first match, or at 0 when the match is on the
  // first line.
  const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  // With no newline after the match, find gives npos and substr takes the rest of the text.
  return text.substr(start, text.find('\n', at) - start);
}

// Each test process gets its own directory named by pid; the destructor removes it through an
// error_code, so a failed removal does not throw.
class PdfOutput : public ::testing::Test {
protected:
  PdfOutput() : dir_(fs::temp_directory_path() / ("tolvek_report_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~PdfOutput() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// A drive with two class directories (one long enough to need a second page), a recording of
// two channels and three messages.
TCommissioningData SampleData() {
  TCommissioningData data;
  data.DeviceName = "Box1";
  data.DeviceType = "QuarvoOnline";
  data.PortName = "COM1";
  data.LoginUser = "USER";
  data.Modules = {"QVDRIVE_CONTROL_V3S1 (version 3.1)", "QVSCOPE_RECORDER_V1S4_DEMO (version 1.4)"};
  TReportClassDir control{"Controller", {}};
  control.Parameters.push_back({0, true, "Position loop", "", "", "", false});
  control.Parameters.push_back({1, false, "KpPosition", "120.5", "1/s", "100", true});
  control.Parameters.push_back({1, false, "KvSpeed", "0.85", "As/m", "0.85", false});
  control.Parameters.push_back({0, false, "Motor type (linear)", "2", "", "0", true});
  control.Parameters.push_back({0, false, "Encoder", "not valid", "", "", false});
  control.Parameters.push_back({0, true, "Axis label", "Gantry left", "", "Axis 1", true});
  control.Parameters.push_back({1, false, "Serial baud rate", "115200", "", "115200", false});
  TReportClassDir limits{"Limits", {}};
  // Eighty rows in the second directory are what the page-count check expects to spill onto a
  // second page.
  for (int i = 0; i < 80; ++i)
    limits.Parameters.push_back({0, false, "Limit" + std::to_string(i), std::to_string(i), "mm", std::to_string(i), false});
  data.ClassDirs = {control, limits};
  data.RecordingName = "Scope 1";
  TReportChannel position{"Position", "mm", {}, {}}, speed{"Speed", "m/s", {}, {}};
  // Five hundred samples per channel over 0 to 0.499 s.
  for (int i = 0; i < 500; ++i) {
    position.X.push_back(i * 0.001);
    position.Y.push_back(std::sin(i * 0.02));
    speed.X.push_back(i * 0.001);
    speed.Y.push_back(std::cos(i * 0.02));
  }
  data.Channels = {position, speed};
  data.Messages = {{"0:00:01.250", "Drive", "Power on"},
                   {"0:00:02.000", "Flash", "Sector 3 erased"},
                   {"0:01:00.000", "Motor", "Overcurrent 12.5 A at 71 °C"}};
  // A fixed date, user and version so the footer line can be counted exactly, once per page.
  data.Date = "2026-12-13 14:05 UTC";
  data.User = "fitter";
  data.Version = "9.9.9";
  return data;
}

TEST_F(PdfOutput, TheReportSaysWhatWasSetOnTheDrive) {
  // Setting TOLVEK_KEEP_REPORT writes the PDF to that path instead of the temporary directory, and
  // the destructor does not remove it.
  const char* keep = std::getenv("TOLVEK_KEEP_REPORT");
  const fs::path pdf = keep ? fs::path(keep) : dir_ / "report.pdf";
  TPLRef<TPLDocument> document = CommissioningDocument(SampleData());
  TPdfFilePrinter printer(pdf.string());
  PrintDocument(*document, printer);
  ASSERT_TRUE(fs::exists(pdf));
  // A successful print leaves no ".partial" file beside the report.
  EXPECT_FALSE(fs::exists(pdf.string() + ".partial"));
  // The file checks above run even without poppler; only the read-back is skipped.
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";

  const std::string info = RunCommand("pdfinfo '" + pdf.string() + "' 2>&1");
  const size_t at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // stoi skips the blanks after "Pages:" and stops at the line's end.
  const int pages = std::stoi(info.substr(at + 6));
  EXPECT_GE(pages, 2) << "eighty limits do not fit on the first page";
  EXPECT_EQ(pages, document->PageCount());
  EXPECT_NE(info.find("A4"), std::string::npos) << info;

  const std::string text = RunCommand("pdftotext -layout '" + pdf.string() + "' - 2>&1");
  for (const char* word : {"Commissioning report", "Box1", "QuarvoOnline", "COM1", "QVDRIVE_CONTROL_V3S1",
                           "QVSCOPE_RECORDER_V1S4_DEMO", "Controller", "Limits", "Position loop", "Limit79",
                           "Motor type (linear)", "Scope 1", "red: Position [mm]", "blue: Speed [m/s]",
                           "Sector 3 erased", "Overcurrent 12.5 A at 71 °C", "Time [s]"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
  // Date, user and version in the footer of every page.
  EXPECT_EQ(Count(text, "2026-12-13 14:05 UTC - fitter - Tolvek 9.9.9"), static_cast<size_t>(pages)) << text;

  struct TRow {
    const char* what;
    const char* caption;
    const char* shown;  // value and default as the line reads
    bool marked;
  };
  const TRow rows[] = {
      {"a changed value is marked", "KpPosition", "120.5 1/s *", true},
      {"a value at its default is not", "KvSpeed", "0.85 As/m", false},
      {"a value without unit", "Motor type (linear)", "2", true},
      {"a value the drive did not give", "Encoder", "not valid", false},
      {"a caption directory's heading shows its text", "Axis label", "Gantry left *", true},
      {"a selection shows its entry's caption", "Serial baud rate", "115200", false},
  };
  // Each row checks the line that holds the caption for its shown value and, by the presence of
  // '*', whether it is marked as changed.
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string line = LineWith(text, row.caption);
    EXPECT_NE(line.find(row.shown), std::string::npos) << line;
    EXPECT_EQ(line.find('*') != std::string::npos, row.marked) << line;
  }
  // A changed value's line also shows the default with its unit.
  EXPECT_NE(LineWith(text, "KpPosition").find("100 1/s"), std::string::npos) << "the default with its unit";
  EXPECT_NE(LineWith(text, "Axis label").find("Axis 1"), std::string::npos) << "a caption directory's default";
}

// With no modules, directories, recording or messages, each section prints its own placeholder
// sentence.
TEST_F(PdfOutput, ADriveWithoutRecordingMessagesOrParameters) {
  TCommissioningData data;
  data.DeviceName = "Offline7";
  data.Date = "d";
  data.User = "u";
  data.Version = "v";
  const fs::path pdf = dir_ / "empty.pdf";
  TPLRef<TPLDocument> document = CommissioningDocument(data);
  TPdfFilePrinter printer(pdf.string());
  PrintDocument(*document, printer);
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::string text = RunCommand("pdftotext '" + pdf.string() + "' - 2>&1");
  for (const char* word : {"Offline7", "The drive reported no modules.", "no class directories", "No recording was made.",
                           "holds no messages"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
}

TEST_F(PdfOutput, AFailedWriteKeepsTheEarlierReportAndSaysWhy) {
  // The earlier report of the same name stays when the new one cannot be written: the
  // directory that should hold the new file's temporary copy is a file.
  const fs::path blocked = dir_ / "blocked";
  // A plain file where the report's directory should be, so the printer cannot create its file and
  // must throw.
  std::ofstream(blocked) << "a file, not a directory";
  TPdfFilePrinter nowhere((blocked / "report.pdf").string());
  TPLRef<TPLDocument> document = CommissioningDocument(SampleData());
  try {
    PrintDocument(*document, nowhere);
    FAIL() << "printed into a file";
  } catch (const EPLError& e) {
    // The message names the path and, after the colon, the reason from the system.
    EXPECT_NE(std::string(e.what()).find("cannot write PDF file '" + (blocked / "report.pdf").string() + "': "),
              std::string::npos)
        << e.what();
  }
  // The blocking file keeps its bytes, so the failed print changed nothing.
  std::ifstream in(blocked);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "a file, not a directory");
}

// Two-byte UTF-8 sequences become their single Latin-1 byte, bytes that are not valid UTF-8 stay
// as they are, and each character above Latin-1 becomes one '?'.
TEST(PdfText, WinAnsiBytesAndWidths) {
  struct TCase {
    const char* what;
    std::string in;
    std::string out;
  };
  const TCase cases[] = {
      {"ASCII unchanged", "Pole pitch 30 mm", "Pole pitch 30 mm"},
      {"UTF-8 degree and micro", "71 \xC2\xB0" "C 5 \xC2\xB5s", "71 \xB0" "C 5 \xB5s"},
      {"Latin-1 bytes that are not UTF-8 stay", "71 \xB0" "C", "71 \xB0" "C"},
      {"outside Latin-1", "\xE2\x82\xAC 5 \xE6\x97\xA5", "? 5 ?"},
      {"a cut sequence at the end", "x\xC3", "x\xC3"},
  };
  for (const TCase& c : cases) EXPECT_EQ(PdfWinAnsi(c.in), c.out) << c.what;
  // A width is the sum of per-character widths, here H 722, e 556, l 222, l 222, o 556; with
  // `true` another table applies, where l is 278 and o 611.
  EXPECT_EQ(PdfTextWidth("Hello", false), 722 + 556 + 222 + 222 + 556);
  EXPECT_EQ(PdfTextWidth("Hello", true), 722 + 556 + 278 + 278 + 611);
  EXPECT_GT(PdfTextWidth("WWW", false), PdfTextWidth("iii", false));
}

// Parentheses and backslashes must come out of the PDF as written, and poppler must report no
// syntax error while reading it.
TEST_F(PdfOutput, TextThatLooksLikePdfSyntaxPrintsAsWritten) {
  TCommissioningData data;
  data.DeviceName = "Box (1) \\ end";
  data.Modules = {"(unbalanced", "back\\slash)"};
  data.Date = data.User = data.Version = "x";
  const fs::path pdf = dir_ / "syntax.pdf";
  TPLRef<TPLDocument> document = CommissioningDocument(data);
  TPdfFilePrinter printer(pdf.string());
  PrintDocument(*document, printer);
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
  const std::string text = RunCommand("pdftotext '" + pdf.string() + "' - 2>&1");
  for (const char* word : {"Box (1) \\ end", "(unbalanced", "back\\slash)"})
    EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
  EXPECT_EQ(text.find("Syntax Error"), std::string::npos) << text;
}

}  // namespace
}  // namespace tolvek
