// "LogFile": what scripts write is what lands in the file; lines read back whatever their
// ends; reading by count stops at the end of the file; misuse fails with its text.
#include "scripthost/log_file_script_class.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../tasks/task_fixture.h"

namespace tolvek {
namespace {

class LogFileTest : public TaskFixture {
protected:
  void SetUp() override {
    TaskFixture::SetUp();
    storage_->AnnounceScriptClass("LogFile", std::make_shared<TLogFileScriptClass>());
  }
  // The script with "f" bound to a new LogFile object and FILE replaced by the scratch path.
  std::string Run(const std::string& name, std::string script) {
    // The path is quoted so that it enters the script as a string operand.
    const std::string path = "'" + Root() + name + "'";
    // The search goes on after the inserted path. A path that itself contains "FILE" is therefore
    // not replaced again, and the loop cannot run forever.
    for (size_t at = script.find("FILE"); at != std::string::npos; at = script.find("FILE", at + path.size()))
      script.replace(at, 4, path);
    return RunContext("Create:LogFile /f exch def " + script);
  }
};

// Mode 1 writes anew. 'a' plus WriteLine gives "a\r\n", and with ';' as delimiter the next line is
// "b;-42;2.5;3", where 3 written as a real shows no fraction. Two WriteLine calls end that line
// and add an empty one.
TEST_F(LogFileTest, WrittenPiecesLandInTheFileAndReadBackAsLines) {
  EXPECT_EQ(Run("out.txt", "FILE 1 f.Open 'a' f.WriteString f.WriteLine "
                           "';' f.SetDelimiter 'b' f.WriteString f.WriteDelimiter -42 f.WriteInt f.WriteDelimiter "
                           "2.5 f.WriteReal f.WriteDelimiter 3 f.WriteReal f.WriteLine f.WriteLine f.Close "
                           "f.GetDelimiter f.GetLineEnd 10 chr eq"),
            "';' #1");
  EXPECT_EQ(ReadFile("out.txt"), "a\r\nb;-42;2.5;3\r\n\r\n");
  // Mode 0 reads. The third line is the empty one and Eof is then #1. A further ReadLine at the
  // end answers '' and Eof stays #1.
  EXPECT_EQ(Run("out.txt", "FILE 0 f.Open f.ReadLine f.ReadLine f.ReadLine f.Eof f.ReadLine f.Eof"),
            "'a' 'b;-42;2.5;3' '' #1 '' #1");
  // Appending keeps what is there; writing anew replaces it, also when the object just goes.
  EXPECT_EQ(Run("out.txt", "FILE 2 f.Open 'c' f.WriteString f.Close"), "");
  EXPECT_EQ(ReadFile("out.txt"), "a\r\nb;-42;2.5;3\r\n\r\nc");
  // Mode 1 without Close. Only after ReleasePool lets the object go does the file hold just "new".
  EXPECT_EQ(Run("out.txt", "FILE 1 f.Open 'new' f.WriteString"), "");
  TRefObjManager::Instance().ReleasePool();
  EXPECT_EQ(ReadFile("out.txt"), "new");
}

// Every case reads two lines and then Eof. With CR as line end, "one\r\ntwo\r\n" leaves the LF at
// the start of the second line and leaves the final LF unread, so Eof is #0.
TEST_F(LogFileTest, LinesReadBackWhateverTheirEnds) {
  const struct {
    const char* what;
    std::string content;
    const char* setLineEnd;
    const char* lines;
  } cases[] = {
      {"CR LF", "one\r\ntwo\r\n", "", "'one' 'two' #1"},
      {"LF", "one\ntwo\n", "", "'one' 'two' #1"},
      {"no end on the last line", "one\r\ntwo", "", "'one' 'two' #1"},
      {"empty lines", "\r\n\n", "", "'' '' #1"},
      {"lone CR with CR as line end", "one\rtwo\r", "13 chr f.SetLineEnd", "'one' 'two' #1"},
      {"CR LF with CR as line end keeps the LF", "one\r\ntwo\r\n", "13 chr f.SetLineEnd", "'one' '@ltwo' #0"},
      {"a semicolon as line end", "one;two", "';' f.SetLineEnd", "'one' 'two' #1"},
  };
  // Each case writes its own in.txt first, replacing the one before.
  for (const auto& c : cases) {
    WriteFile("in.txt", c.content);
    EXPECT_EQ(Run("in.txt", std::string(c.setLineEnd) + " FILE 0 f.Open f.ReadLine f.ReadLine f.Eof"), c.lines)
        << c.what;
  }
}

// Reading stops at the end of the file. 3 gives 'abc' and Eof #0. Asking for 5 of the 2 left gives
// 'de' and Eof #1. After that, 2 and -1 both give ''.
TEST_F(LogFileTest, ReadCharsStopsAtTheEndOfTheFile) {
  WriteFile("in.txt", "abcde");
  EXPECT_EQ(Run("in.txt", "FILE 0 f.Open 3 f.ReadChars f.Eof 5 f.ReadChars f.Eof 2 f.ReadChars -1 f.ReadChars"),
            "'abc' #0 'de' #1 '' ''");
}

TEST_F(LogFileTest, MisuseFailsWithItsText) {
  const struct {
    const char* what;
    const char* script;
    std::string error;
  } cases[] = {
      {"a wrong mode", "FILE 3 f.Open", "error: TLogFileScriptObject.Open: wrong mode 3"},
      {"a missing file", "FILE 0 f.Open", "error: TSLCharFile error: File '" + Root() + "none.txt' couldn't be opened"},
      {"reading before opening", "f.ReadLine", "error: File not opened"},
      {"writing after closing", "FILE 1 f.Open f.Close 'x' f.WriteString", "error: File not opened"},
      {"an empty delimiter", "'' f.SetDelimiter", "error: SetDelimiter: empty text"},
      {"an empty line end", "'' f.SetLineEnd", "error: SetLineEnd: empty text"},
      {"an empty delimiter is catchable", "1 [B '' f.SetDelimiter ] [B pop ] tryexcept f.GetDelimiter 0 chr eq",
       "1 #1"},
  };
  // Every case names none.txt, which no test writes, so the missing-file text holds the scratch
  // root. The catchable case shows a failed SetDelimiter keeps the delimiter it had, equal to chr
  // 0.
  for (const auto& c : cases) EXPECT_EQ(Run("none.txt", c.script), c.error) << c.what;
}

}  // namespace
}  // namespace tolvek
