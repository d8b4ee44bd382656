// The filter line of the messages view and of scripts, and the comma-separated export that
// pandas and spreadsheets read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "messages/message_csv.h"
#include "messages/message_filter.h"
#include "platform/error.h"

namespace tolvek {
namespace {

// Four messages from three sources, in time order, shared by the filter and export tests.
class MessageRows : public ::testing::Test {
protected:
  // The last field is the time text in milliseconds: 000001:00:00.000 is one hour, 3,600,000.
  MessageRows() {
    list.Add({"Drive", "000000:00:01.000", "Power on", 1000});
    list.Add({"Flash", "000000:00:02.500", "Write refused at $801000, status 20", 2500});
    list.Add({"Motor", "000001:00:00.000", "Overcurrent, Following error", 3'600'000});
    list.Add({"Drive", "000002:00:00.000", "Login", 7'200'000});
  }

  // Runs a filter line through parse and filter and keeps only the texts, so each case compares
  // the shown rows in the order FilterMessages returns them, which the expectations below take to
  // be the list's order.
  std::vector<std::string> Shown(const std::string& line) const {
    std::vector<std::string> texts;
    for (const TMessage* m : FilterMessages(list, ParseMessageFilter(line))) texts.push_back(m->Text);
    return texts;
  }

  TMessageList list;
};

// Worked cases: from:0:00:02.5 to:1:00:00 keeps the rows at exactly 2,500 and 3,600,000 ms, so
// both ends count; from:1:30 is read as 1 h 30 min, 5,400,000 ms, since the one-hour Motor row is
// left out and only Login at 7,200,000 stays. Bare ERROR finds "error", so text matching ignores
// letter case.
TEST_F(MessageRows, FilterTerms) {
  using V = std::vector<std::string>;
  const struct {
    const char* what;
    const char* line;
    V shown;
  } cases[] = {
      {"empty line shows all", "", {"Power on", "Write refused at $801000, status 20", "Overcurrent, Following error", "Login"}},
      {"source, any letter case", "source:drive", {"Power on", "Login"}},
      {"text term", "text:refused", {"Write refused at $801000, status 20"}},
      {"bare word searches the text", "ERROR", {"Overcurrent, Following error"}},
      {"quoted text with a blank", "text:\"power on\"", {"Power on"}},
      {"all text terms must match", "over follow", {"Overcurrent, Following error"}},
      {"time range includes both ends", "from:0:00:02.5 to:1:00:00", {"Write refused at $801000, status 20", "Overcurrent, Following error"}},
      {"from only", "from:1:30", {"Login"}},
      {"source and range together", "source:Drive to:1", {"Power on"}},
      {"nothing matches", "source:Clock", {}},
  };
  // The case's description is streamed into the failure message so that a failing row names
  // itself.
  for (const auto& c : cases) EXPECT_EQ(Shown(c.line), c.shown) << c.what;
}

// Each bad line must raise EError with exactly this text, which quotes the term as written;
// to:1:99 is refused though it has the same shape as from:1:30.
TEST(MessageFilter, BadTermsAreNamed) {
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"from:tomorrow", "filter: from:'tomorrow' is not a time like 12:05:30.250"},
      {"to:1:99", "filter: to:'1:99' is not a time like 12:05:30.250"},
      {"text:\"open", "filter: 'text:open' lacks its closing quote"},
  };
  for (const auto& c : cases) {
    try {
      ParseMessageFilter(c.line);
      // Reached only when the parse returned instead of raising.
      ADD_FAILURE() << c.line;
    } catch (const EError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

// Header first, columns in the order Time, Source, Message, each row ending in CR LF; a field is
// quoted only for a comma, a quote, a blank at either end or a line break, and inner quotes are
// doubled.
TEST(MessageCsv, FieldsAreQuotedOnlyWhenTheyNeedIt) {
  const std::vector<TMessage> messages = {
      {"Drive", "000000:00:01.000", "Power on", 1000},
      {"Flash", "000000:00:02.500", "Write refused at $801000, status 20", 2500},
      {"Motor \"A\"", "000000:00:03.000", " padded ", 3000},
      {"Drive", "000000:00:04.000", "two\nlines", 4000},
  };
  // MessagesCsv takes pointers, as FilterMessages yields, so `messages` must outlive `rows`.
  std::vector<const TMessage*> rows;
  for (const TMessage& m : messages) rows.push_back(&m);
  EXPECT_EQ(MessagesCsv(rows),
            "Time,Source,Message\r\n"
            "000000:00:01.000,Drive,Power on\r\n"
            "000000:00:02.500,Flash,\"Write refused at $801000, status 20\"\r\n"
            "000000:00:03.000,\"Motor \"\"A\"\"\",\" padded \"\r\n"
            "000000:00:04.000,Drive,\"two\nlines\"\r\n");
}

// A Python with pandas: the one on the path, else the system's (a version manager's python3
// on the path may lack the distribution's packages). Empty when there is none.
std::string PythonWithPandas() {
  // The python on the path is tried first; std::system returns 0 only when the import succeeded,
  // and its error output is discarded.
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (std::system((std::string(python) + " -c 'import pandas' 2>/dev/null").c_str()) == 0) return python;
  return "";
}

TEST_F(MessageRows, ExportReadsBackWithPandas) {
  const std::string python = PythonWithPandas();
  if (python.empty()) GTEST_SKIP() << "no python3 with pandas";
  // The process id in the name keeps concurrent runs from sharing files.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tolvek_csv_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string csv = (dir / "messages.csv").string();
  const std::string out = (dir / "read.txt").string();
  // A fifth row whose source holds quotes and whose text holds a line break, a comma and quotes,
  // the hardest round trip; the empty filter keeps all five.
  list.Add({"Motor \"A\"", "000003:00:00.000", "two\nlines, \"quoted\"", 10'800'000});
  WriteMessagesCsv(csv, FilterMessages(list, ParseMessageFilter("")));
  // pandas without options: the header, five rows, and every text as written.
  std::ofstream(dir / "read.py") <<
      "import pandas, sys\n"
      "f = pandas.read_csv(sys.argv[1])\n"
      "open(sys.argv[2], 'w').write(repr((list(f.columns), len(f), f.iloc[1]['Message'], f.iloc[4]['Source'],"
      " f.iloc[4]['Message'], f.iloc[0]['Time'])))\n";
  // The script writes a repr of what pandas read to a file, compared below character for
  // character; row 4 is the added message.
  ASSERT_EQ(std::system((python + " " + (dir / "read.py").string() + " " + csv + " " + out).c_str()), 0);
  std::ifstream file(out);
  std::stringstream read;
  read << file.rdbuf();
  EXPECT_EQ(read.str(),
            "(['Time', 'Source', 'Message'], 5, 'Write refused at $801000, status 20', 'Motor \"A\"', "
            "'two\\nlines, \"quoted\"', '000000:00:01.000')");
  std::filesystem::remove_all(dir);
}

// With no rows at all, the error still names the path and the system's reason for the failed open.
TEST(MessageCsv, UnwritableTargetRaisesAndLeavesNothing) {
  const std::vector<const TMessage*> rows;
  try {
    WriteMessagesCsv("/nonexistent-dir/messages.csv", rows);
    ADD_FAILURE() << "no error";
  } catch (const EError& e) {
    EXPECT_EQ(e.Message(), "couldn't write messages to /nonexistent-dir/messages.csv: No such file or directory");
  }
}

}  // namespace
}  // namespace tolvek
