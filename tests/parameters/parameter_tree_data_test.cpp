// Parameter configurations without a drive: what a file may hold when read, the comparison of
// two files, and the differences as CSV.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parameters/parameter_compare.h"
#include "parameters/parameter_tree_data.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/sl_dictionary.h"

namespace tolvek::testing {
namespace {

// Parses the text into a script object and reads the configuration from its root, which the text
// must make a dictionary.
void Read(const std::string& text, TParameterTreeData& data) {
  TRef<TSLObject> root = StrToObj(text);
  data.ReadFrom(*CastObj<TSLDictionary>(root.Get()));
}

TEST(ParameterTreeData, ReadsRecordsAndPlainDictionariesByKey) {
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {
      {"records in the type's key order",
       "[D /ParameterTreeData [D /DataArray [A [R [D:ParameterData /Caption @0 /Data @0 /Name @0 ] [A 'Speed' '2' 'SpeedLimit' ] ] ] /TreeName 'T1' ] ]"},
      // The type sorts its keys, so the values follow the sorted order whatever the text's order.
      {"a type of another name, its keys written in another order",
       "[D /ParameterTreeData [D /DataArray [A [R [D:Other /Name @0 /Data @0 /Caption @0 ] [A 'Speed' '2' 'SpeedLimit' ] ] ] /TreeName 'T1' ] ]"},
      {"plain dictionaries", "[D /ParameterTreeData [D /DataArray [A [D /Data '2' /Name 'SpeedLimit' ] ] /TreeName 'T1' ] ]"},
  };
  // The type sorts its keys to Caption, Data, Name. So the array 'Speed', '2', 'SpeedLimit' gives
  // Caption Speed, Data 2 and Name SpeedLimit in both record cases.
  for (const Case& c : cases) {
    TParameterTreeData data;
    Read(c.text, data);
    EXPECT_EQ(data.TreeName, "T1") << c.what;
    // A wrong count ends the whole test, not only this case, so Items[0] is never read past the
    // end.
    ASSERT_EQ(data.Items.size(), 1u) << c.what;
    EXPECT_EQ(data.Items[0].Name, "SpeedLimit") << c.what;
    EXPECT_EQ(data.Items[0].Data, "2") << c.what;
  }
}

TEST(ParameterTreeData, WrittenAndReadBackKeepsEveryItem) {
  TParameterTreeData data;
  data.TreeName = "T1";
  // Items are given as Name, Caption, Data. They cover a comma and single quotes in a caption, a
  // hex-looking value and an empty value, all of which must survive the trip through text.
  data.Items = {{"A", "First", "1"}, {"B", "Second, with 'quotes'", "$00FF"}, {"C", "Third", ""}};
  TRef<TSLObject> root(data.MakeFileObject());
  TParameterTreeData back;
  Read(ObjToStr(root.Get()), back);
  ASSERT_EQ(back.Items.size(), 3u);
  // Items are compared by index, so their order must survive the trip as well.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Items[i].Name, data.Items[i].Name);
    EXPECT_EQ(back.Items[i].Caption, data.Items[i].Caption);
    EXPECT_EQ(back.Items[i].Data, data.Items[i].Data);
  }
}

TEST(ParameterTreeData, TwoConfigurationsInOneFileStayReadable) {
  // A drive configuration holds one per class directory.
  TParameterTreeData a, b;
  a.Items = {{"A", "First", "1"}};
  b.Items = {{"B", "Second", "2"}};
  // WriteTo fills a dictionary made here rather than a file object, so each configuration can
  // become a named entry of a larger dictionary.
  TRef<TSLDictionary> first = MakeRef<TSLDictionary>(), second = MakeRef<TSLDictionary>();
  a.WriteTo(*first);
  b.WriteTo(*second);
  TRef<TSLDictionary> both = MakeRef<TSLDictionary>();
  both->SetObjWithName("One", first.Get());
  both->SetObjWithName("Two", second.Get());
  TRef<TSLObject> decoded = StrToObj(ObjToStr(both.Get()));
  auto* dictionary = CastObj<TSLDictionary>(decoded.Get());
  TParameterTreeData back;
  // Reading only the entry "Two" after the text round trip shows the two entries stay apart: it
  // yields B and nothing of "One".
  back.ReadFrom(*CastObj<TSLDictionary>(dictionary->GetObjWithName("Two")));
  ASSERT_EQ(back.Items.size(), 1u);
  EXPECT_EQ(back.Items[0].Name, "B");
}

TEST(ParameterCompare, TwoFilesRowByRow) {
  TParameterTreeData first, second;
  first.Items = {{"A", "Alpha", "1"}, {"B", "Beta", "2"}, {"C", "Gamma", "3"}};
  second.Items = {{"B", "Beta", "2"}, {"A", "Alpha", "5"}, {"D", "Delta", "4"}};
  // The second configuration stands for the drive. A name only in the first is MissingOnDrive, a
  // name only in the second is MissingInFile, and a name in both compares its Data.
  const std::vector<TCompareRow> rows = CompareConfigurations(first, second);
  struct Expected {
    const char* name;
    TCompareStatus status;
    bool ticked;
  };
  // Only A, whose values 1 and 5 differ, is ticked. The Same row B is left out of the CSV, and a
  // missing side gives an empty cell.
  const Expected expected[] = {{"A", TCompareStatus::Differs, true},
                               {"B", TCompareStatus::Same, false},
                               {"C", TCompareStatus::MissingOnDrive, false},
                               {"D", TCompareStatus::MissingInFile, false}};
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].Name, expected[i].name);
    EXPECT_EQ(rows[i].Status, expected[i].status) << expected[i].name;
    EXPECT_EQ(rows[i].Ticked, expected[i].ticked) << expected[i].name;
  }
  EXPECT_EQ(CompareCsv(rows), "Name;Caption;File;Drive;Status\nA;Alpha;1;5;differs\nC;Gamma;3;;missing on drive\n"
                              "D;Delta;;4;missing in file\n");
  TParameterTreeData ticked;
  // The ticked rows are filled from the first configuration, so A carries the file's value 1, not
  // the drive's 5.
  TickedItems(rows, first, ticked);
  ASSERT_EQ(ticked.Items.size(), 1u);
  EXPECT_EQ(ticked.Items[0].Data, "1");
}

TEST(ParameterCompare, ANameListedTwiceCountsWithItsLastValue) {
  // Applying writes both items in turn, so the last one is what the drive ends up with.
  const struct {
    const char* what;
    std::vector<TParameterDataItem> first, second;
    const char* csv;
  } cases[] = {
      {"a file compared with itself", {{"A", "Alpha", "1"}, {"B", "Beta", "2"}, {"A", "Alpha", "3"}},
       {{"A", "Alpha", "1"}, {"B", "Beta", "2"}, {"A", "Alpha", "3"}}, "Name;Caption;File;Drive;Status\n"},
      {"twice in the file", {{"A", "Alpha", "1"}, {"A", "Alpha", "3"}}, {{"A", "Alpha", "3"}},
       "Name;Caption;File;Drive;Status\n"},
      {"twice on the drive's side", {{"A", "Alpha", "1"}}, {{"A", "Alpha", "1"}, {"A", "Alpha", "4"}, {"D", "Delta", "5"}, {"D", "Delta", "6"}},
       "Name;Caption;File;Drive;Status\nA;Alpha;1;4;differs\nD;Delta;;6;missing in file\n"},
  };
  for (const auto& c : cases) {
    TParameterTreeData first, second;
    first.Items = c.first;
    second.Items = c.second;
    // Each name gives at most one row, since a duplicate name never shows twice in the expected
    // CSV.
    EXPECT_EQ(CompareCsv(CompareConfigurations(first, second)), c.csv) << c.what;
  }
}

TEST(ParameterCompare, CsvQuotesFieldsThatNeedIt) {
  TCompareRow row;
  row.Name = "N";
  row.Caption = "Say \"hi\"; then";
  row.First = "a";
  row.Second = "b";
  row.Status = TCompareStatus::Differs;
  // A field holding a semicolon or a double quote is wrapped in double quotes, with each inner
  // quote doubled, so Say "hi"; then becomes "Say ""hi""; then".
  EXPECT_EQ(CompareCsv({row}), "Name;Caption;File;Drive;Status\nN;\"Say \"\"hi\"\"; then\";a;b;differs\n");
}

}  // namespace
}  // namespace tolvek::testing
