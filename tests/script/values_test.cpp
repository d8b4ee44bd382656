// Script values: reference counting and the pool, collection operations and their messages,
// typed accessors, records, walks, equality, copying and assignment.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_class.h"
#include "script/sl_dictionary.h"
#include "script/sl_record.h"
#include "script/sl_scalar.h"
#include "script_test_support.h"

namespace tolvek {
namespace {

using RefCounting = ScriptTest;

// MakeAuto returns a new value whose one reference belongs to the pool, so it counts as one more
// object and stays readable until ReleasePool drains it.
TEST_F(RefCounting, AutoReleasedValueLivesUntilTheNextDrain) {
  TRefObjManager& manager = TRefObjManager::Instance();
  const int64_t objects = manager.ObjectCount();
  TSLLongint* value = MakeAuto<TSLLongint>(7);
  EXPECT_EQ(manager.ObjectCount(), objects + 1);
  EXPECT_EQ(value->GetCount(), 1);
  EXPECT_EQ(value->GetInt64(), 7);  // still valid: nothing drained yet

  // Wrapping a pool-held value in a TRef adds a second reference. Draining the pool then destroys
  // `value`, which only the pool held, while `kept` survives with a count of 1.
  TRef<TSLLongint> kept(MakeAuto<TSLLongint>(8));
  manager.ReleasePool();
  EXPECT_EQ(manager.ObjectCount(), objects + 1);  // only the retained one survived
  EXPECT_EQ(kept->GetCount(), 1);
}

// NewObj hands back an object with no references, so references from Retain must be balanced by
// Release, and an unreferenced object is destroyed with Free.
TEST_F(RefCounting, CountersAndMisuseMessages) {
  TRefObjManager& manager = TRefObjManager::Instance();
  // RefCount is a tally across the whole manager, so the test compares against the starting value
  // rather than against zero.
  const int64_t refs = manager.RefCount();
  TSLString* text = NewObj<TSLString>("x");
  text->Retain();
  text->Retain();
  EXPECT_EQ(manager.RefCount(), refs + 2);
  // Free is refused while references are held; the two Releases that follow are what destroy the
  // string.
  EXPECT_EQ(FailureOf([&] { text->Free(); }), "Error using reference counting");
  text->Release();
  text->Release();  // destroys it
  EXPECT_EQ(manager.RefCount(), refs);

  TSLArray* array = NewObj<TSLArray>();
  // Release and AutoRelease both need a count above zero. The array was never retained, so both
  // fail without changing it.
  EXPECT_EQ(FailureOf([&] { array->Release(); }), "TSLArray.Release: reference counter is zero");
  EXPECT_EQ(FailureOf([&] { array->AutoRelease(); }),
            "TSLArray.AutoRelease: reference counter is zero");
  // With no references held, Free is the only shown way to destroy the array.
  array->Free();
}

TEST_F(RefCounting, PoolStartsAt2000AndGrowsBy1000) {
  TRefObjManager& manager = TRefObjManager::Instance();
  EXPECT_EQ(manager.PoolCapacity(), 2000u);
  // 2001 autoreleases overflow the first 2000 slots by one. The capacity grows by a fixed 1000 to
  // 3000 instead of doubling.
  for (int i = 0; i < 2001; ++i) MakeAuto<TSLBoolean>(true);
  EXPECT_EQ(manager.PoolCapacity(), 3000u);
  EXPECT_EQ(manager.PoolCount(), 2001u);
  manager.ReleasePool();
  EXPECT_EQ(manager.PoolCount(), 0u);
}

TEST_F(RefCounting, TraceEventNamesTheClass) {
  std::vector<std::string> events;
  // The hook receives "Create " or "Destroy " followed by the class name. The inner scope makes
  // the TRef destroy the dictionary while the hook is still set.
  TRefObjManager::Instance().TraceEvent = [&](const std::string& e) { events.push_back(e); };
  { TRef<TSLDictionary> dict = MakeRef<TSLDictionary>(); }
  // Clearing the hook stops later creations and destructions from reaching the vector captured by
  // reference, which ends with this test.
  TRefObjManager::Instance().TraceEvent = nullptr;
  EXPECT_EQ(events, (std::vector<std::string>{"Create TSLDictionary", "Destroy TSLDictionary"}));
}

TEST_F(RefCounting, ContainersRetainAndReleaseTheirElements) {
  TRef<TSLString> text = MakeRef<TSLString>("a");
  TRef<TSLArray> array = MakeRef<TSLArray>();
  array->SetObjAtIndex(0, text.Get());
  array->SetObjAtIndex(1, text.Get());
  // The count is one from the TRef plus one for each of the two array slots that hold the string.
  EXPECT_EQ(text->GetCount(), 3);
  array->SetObjAtIndex(0, text.Get());  // replacing an element by itself keeps it alive
  EXPECT_EQ(text->GetCount(), 3);
  // Deleting a slot releases only that slot's reference: 3 becomes 2.
  array->DelObjAtIndex(1);
  EXPECT_EQ(text->GetCount(), 2);
  // Dropping the array's last TRef destroys the array, which releases the element left in slot 0.
  array.Reset();
  EXPECT_EQ(text->GetCount(), 1);
}

using Collections = ScriptTest;

TEST_F(Collections, ArrayIndexOperationsAndTheirMessages) {
  TRef<TSLArray> array = MakeRef<TSLArray>();
  TRef<TSLLongint> one = MakeRef<TSLLongint>(1);
  // Growing fills the new slots with nil, and reading a nil slot returns nullptr rather than
  // failing.
  array->SetCount(5);
  EXPECT_EQ(array->GetCount(), 5);
  EXPECT_EQ(array->GetObjAtIndex(4), nullptr);
  // After shrinking to 2 and growing to 3, slot 2 is nil again. The append at index 3 that follows
  // makes the count 4.
  array->SetCount(2);
  EXPECT_EQ(array->GetCount(), 2);
  array->SetCount(3);
  array->SetObjAtIndex(3, one.Get());  // index == count appends
  EXPECT_EQ(array->GetObjAtIndex(3), one.Get());
  EXPECT_EQ(array->IndexOfObj(one.Get()), 3);
  // Inserting shifts every element up by one, so the count becomes 5. IndexOfObj reports the first
  // match, 0, even though `one` also sits at index 4.
  array->InsObjAtIndex(0, one.Get());
  EXPECT_EQ(array->IndexOfObj(one.Get()), 0);
  // Each case pairs an action with the exact error text. The bounds differ: set and insert allow
  // an index up to the count, while fetch and delete need an index below it.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { array->SetObjAtIndex(6, one.Get()); },
       "TSLArray.SetObjAtIndex: index (6) out of bounds (5)"},
      {[&] { array->SetObjAtIndex(-1, one.Get()); },
       "TSLArray.SetObjAtIndex: index (-1) out of bounds (5)"},
      {[&] { array->GetObjAtIndex(5); }, "TSLArray.ObjectAtIndex: no object to fetch at index 5"},
      {[&] { array->InsObjAtIndex(6, one.Get()); },
       "TSLArray.InsObjAtIndex: index (6) out of bounds (5)"},
      {[&] { array->DelObjAtIndex(5); }, "TSLArray.DelObjAtIndex: index (5) out of bounds (5)"},
  };
  // FailureOf runs the action and gives back the message of the error it raised.
  for (const auto& [action, message] : cases) EXPECT_EQ(FailureOf(action), message);
  EXPECT_EQ(array->GetCount(), 5);  // failures changed nothing
  // Messages name the class of the object at fault, so the empty block reports TSLBlock with a
  // bound of 0.
  TRef<TSLBlock> block = MakeRef<TSLBlock>();
  EXPECT_EQ(FailureOf([&] { block->SetObjAtIndex(5, nullptr); }),
            "TSLBlock.SetObjAtIndex: index (5) out of bounds (0)");
}

TEST_F(Collections, StackIndexZeroIsTheTop) {
  TRef<TSLStack> stack = MakeRef<TSLStack>();
  TRef<TSLLongint> a = MakeRef<TSLLongint>(1), b = MakeRef<TSLLongint>(2),
                   c = MakeRef<TSLLongint>(3);
  stack->Push(a.Get());
  // Pushing a and then b leaves b on top, at index 0, and a at index 1.
  stack->Push(b.Get());
  stack->SetObjAtIndex(2, c.Get());  // index == count goes to the bottom
  EXPECT_EQ(stack->GetObjAtIndex(0), b.Get());
  EXPECT_EQ(stack->GetObjAtIndex(1), a.Get());
  EXPECT_EQ(stack->GetObjAtIndex(2), c.Get());
  // IndexOfObj also counts from the top.
  EXPECT_EQ(stack->IndexOfObj(c.Get()), 2);
  // Inserting at 0 puts c on top. The delete that follows removes it, leaving b, a, c from top to
  // bottom.
  stack->InsObjAtIndex(0, c.Get());
  EXPECT_EQ(stack->GetObjAtIndex(0), c.Get());
  stack->DelObjAtIndex(0);

  // A popped value survives its removal until the pool drains.
  TSLObject* top = stack->Pop(true);
  // Pop(true) returns the top value after handing its reference to the pool, so it is still alive
  // here.
  EXPECT_EQ(top, b.Get());
  EXPECT_EQ(b->GetCount(), 2);  // our TRef and the pool
  // Pop(false) removes a without returning it.
  EXPECT_EQ(stack->Pop(false), nullptr);
  stack->Pop(false);
  EXPECT_EQ(stack->GetCount(), 0);
  // On an empty stack the top index is count - 1, which is -1. Pop(true) therefore fails in the
  // fetch and Pop(false) fails in the delete, and both messages carry -1.
  EXPECT_EQ(FailureOf([&] { stack->Pop(true); }),
            "TSLStack.ObjectAtIndex: no object to fetch at index -1");
  EXPECT_EQ(FailureOf([&] { stack->Pop(false); }),
            "TSLStack.DelObjAtIndex: index (-1) out of bounds (0)");
}

TEST_F(Collections, DictionaryIsSortedAndCaseInsensitive) {
  TRef<TSLDictionary> dict = MakeRef<TSLDictionary>();
  // Every value is 1; the test looks only at the order of the names and at lookups.
  for (const char* name : {"beta", "Alpha", "_x", "gamma", "ALPHA2"})
    dict->SetInt64WithName(name, 1);
  std::vector<std::string> names;
  for (int32_t i = 0; i < dict->GetCount(); ++i) names.push_back(dict->GetNameAtIndex(i));
  // Names keep their spelling but are ordered without regard to case: "Alpha" comes before
  // "ALPHA2" as its prefix, and "_x" comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"_x", "Alpha", "ALPHA2", "beta", "gamma"}));
  EXPECT_TRUE(dict->Known("alpha"));
  // Lookups ignore case: "GAMMA" finds "gamma" at the last index. An unknown name gives -1 instead
  // of an error.
  EXPECT_EQ(dict->IndexOfName("GAMMA"), 4);
  EXPECT_EQ(dict->IndexOfName("delta"), -1);
  // Removal matches names case-insensitively too, leaving 4 entries.
  dict->RemoveObject("BETA");
  EXPECT_FALSE(dict->Known("beta"));

  TRef<TSLLongint> v = MakeRef<TSLLongint>(2);
  // RemoveObject and RemoveObjectChecked fail on the same missing name with different texts.
  // SetObjWithName refuses to replace an existing name, and every index-based write is refused in
  // a named collection.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { dict->GetObjWithName("nope"); }, "TSLDictionary error: no object named nope"},
      {[&] { dict->SetObjWithName("alpha", v.Get()); },
       "TSLDictionary.SetObjWithName: object with name 'alpha' already exists"},
      {[&] { dict->AddObject("alpha", v.Get()); },
       "TSLDictionary.AddObject: object with name 'alpha' already exists"},
      {[&] { dict->RemoveObject("nope"); },
       "TSLDictionary.RemoveObject: no object found with name 'nope'"},
      {[&] { dict->RemoveObjectChecked("nope"); },
       "TSLDictionary.RemoveObject: object with name 'nope' not found"},
      {[&] { dict->GetObjAtIndex(4); }, "TSLDictionary.GetObjAtIndex: index (4) out of bounds (4)"},
      {[&] { dict->GetNameAtIndex(-1); },
       "TSLDictionary.GetNameAtIndex: index (-1) out of bounds (4)"},
      {[&] { dict->SetCount(1); }, "TSLDictionary.SetCount: not allowed in named collection"},
      {[&] { dict->SetObjAtIndex(0, v.Get()); },
       "TSLDictionary.SetObjAtIndex: not allowed in named collection"},
      {[&] { dict->InsObjAtIndex(0, v.Get()); },
       "TSLDictionary.InsObjAtIndex: not allowed in named collection"},
      {[&] { dict->DelObjAtIndex(0); }, "TSLDictionary.DelObjAtIndex: not allowed in named collection"},
  };
  for (const auto& [action, message] : cases) EXPECT_EQ(FailureOf(action), message);
  // None of the failed calls changed the four remaining entries.
  EXPECT_EQ(dict->GetCount(), 4);
}

// Entry arrays of every size live side by side, grow and shrink across the sizes that are kept
// in lists of their own and those that are not, and are handed back and taken again: none may
// share memory with another.
TEST_F(Collections, DictionariesOfEverySizeKeepTheirOwnEntries) {
  // 151 is prime and 37 is not a multiple of it, so k * 37 % 151 is distinct for k from 0 to 150.
  // The largest case, 150, therefore gets unique names, added out of sorted order: k = 1 gives
  // "Key37_d" and k = 3 gives "Key111WithALongerTail_d".
  auto nameOf = [](int d, int k) {
    // Long names as well as short ones, so the entries' own texts are not all inline.
    return "Key" + std::to_string((k * 37) % 151) + (k % 3 == 0 ? "WithALongerTail" : "") + "_" +
           std::to_string(d);
  };
  struct Case {
    const char* what;
    int count;
  };
  // The counts 64 and 65 lie on either side of the boundary that the comment above describes
  // between sizes kept in lists and those that are not.
  const Case cases[] = {{"empty", 0},   {"one", 1},     {"a record", 3},  {"pooled", 17},
                        {"last pooled", 64}, {"first unpooled", 65}, {"large", 150}};
  std::vector<TRef<TSLDictionary>> dicts;
  std::vector<int> counts;
  // Three rounds keep arrays of every size alive together. In round 1 the edited dictionaries are
  // cleared, handing their arrays back while the other rounds' arrays are still in use.
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      // d is the index the edited dictionary gets in `dicts`, which is always even; its decoded
      // copy lands at d + 1. The values d * 1000 + k tell every dictionary's entries apart.
      const int d = static_cast<int>(dicts.size());
      TRef<TSLDictionary> dict = MakeRef<TSLDictionary>();
      // Built twice over: by insertion, which grows the array step by step, and by decoding the
      // result, which makes it at its final size.
      for (int k = 0; k < c.count; ++k) dict->SetInt64WithName(nameOf(d, k), d * 1000 + k);
      // Encoding to text and decoding gives a separate dictionary with the same entries.
      TRef<TSLObject> decoded = StrToObj(ObjToStr(dict.Get()));
      auto* copy = dynamic_cast<TSLDictionary*>(decoded.Get());
      ASSERT_NE(copy, nullptr) << c.what;
      // Shrunk below and grown past where it was, with a whole array handed back in between.
      for (int k = 0; k < c.count; k += 2) dict->RemoveObject(nameOf(d, k));
      if (round == 1) dict->Clear();
      dicts.push_back(dict);
      counts.push_back(c.count);
      // This makes a second TRef on the decoded dictionary, so it outlives `decoded` at the end of
      // the iteration.
      dicts.emplace_back(copy);
      counts.push_back(c.count);
    }
  }
  for (size_t i = 0; i < dicts.size(); i += 2) {
    // Using i as d rebuilds the same names that were used when this pair was filled.
    const int d = static_cast<int>(i);
    SCOPED_TRACE(d);
    TSLDictionary& edited = *dicts[i];
    TSLDictionary& decoded = *dicts[i + 1];
    ASSERT_EQ(decoded.GetCount(), counts[i]);
    for (int k = 0; k < counts[i]; ++k) {
      EXPECT_EQ(decoded.GetInt64WithName(nameOf(d, k)), d * 1000 + k);
      // Only odd keys survived the removals. The count check skips cleared and empty dictionaries.
      if (k % 2 == 1 && edited.GetCount() > 0)
        EXPECT_EQ(edited.GetInt64WithName(nameOf(d, k)), d * 1000 + k);
    }
    // Eighty new names grow every edited dictionary past the 65 boundary, whatever its size was
    // before.
    for (int k = 0; k < 80; ++k) edited.SetInt64WithName("Added" + std::to_string(k), k);
    EXPECT_EQ(edited.GetInt64WithName("Added79"), 79);
    // i / 2 numbers the cases across all rounds, and dividing by the 7 cases gives the round.
    // Round 1 was cleared and holds only the 80 additions; otherwise, for example, the large case
    // holds 80 + 150 / 2 = 155.
    EXPECT_EQ(edited.GetCount(), 80 + (i / 2 / std::size(cases) == 1 ? 0 : counts[i] / 2));
  }
}

TEST_F(Collections, TypedAccessors) {
  TRef<TSLDictionary> dict = MakeRef<TSLDictionary>();
  dict->SetStrWithName("Name", "drive");
  dict->SetInt64WithName("Port", 5);
  dict->SetDoubleWithName("Gain", 0.5);
  TRef<TSLBoolean> flag = MakeRef<TSLBoolean>(true);
  dict->SetObjWithName("On", flag.Get());
  TSLObject* nameValue = dict->GetObjWithName("name");
  // A typed setter on an existing value of the same class, found regardless of case, changes that
  // value in place instead of replacing it.
  dict->SetStrWithName("NAME", "axis");  // in place: same object
  EXPECT_EQ(dict->GetObjWithName("name"), nameValue);
  EXPECT_EQ(dict->GetStrWithName("Name"), "axis");
  EXPECT_EQ(dict->GetInt64WithName("port"), 5);
  EXPECT_EQ(dict->GetDoubleWithName("gain"), 0.5);
  EXPECT_TRUE(dict->GetBoolWithName("on"));
  // Typed getters do not convert: the integer stored at "Port" cannot be read as a double or as a
  // string.
  EXPECT_EQ(FailureOf([&] { dict->GetDoubleWithName("Port"); }), "Invalid class typecast");
  EXPECT_EQ(FailureOf([&] { dict->GetStrWithName("Port"); }), "Invalid class typecast");
  // When the stored class differs, the string setter falls through to SetObjWithName, which
  // refuses to replace an existing name. The array below replaces the element instead.
  EXPECT_EQ(FailureOf([&] { dict->SetStrWithName("Port", "x"); }),
            "TSLDictionary.SetObjWithName: object with name 'Port' already exists");

  TRef<TSLArray> array = MakeRef<TSLArray>();
  array->SetStrAtIndex(0, "a");  // appends
  array->SetDoubleAtIndex(1, 2.5);
  // Writing a string over a string in an array also keeps the same element object.
  TSLObject* first = array->GetObjAtIndex(0);
  array->SetStrAtIndex(0, "b");
  EXPECT_EQ(array->GetObjAtIndex(0), first);
  array->SetStrAtIndex(1, "c");  // element of another class: replaced
  EXPECT_EQ(array->GetStrAtIndex(1), "c");
  EXPECT_EQ(FailureOf([&] { array->GetInt64AtIndex(0); }), "Invalid class typecast");
  // An out-of-range typed write fails with SetObjAtIndex's message and leaves the count at 2.
  EXPECT_EQ(FailureOf([&] { array->SetStrAtIndex(5, "x"); }),
            "TSLArray.SetObjAtIndex: index (5) out of bounds (2)");
  EXPECT_EQ(array->GetCount(), 2);
}

TEST_F(Collections, RecordsStartWithTheTypeDefaults) {
  TRef<TSLDictionary> type = MakeRef<TSLDictionary>();
  type->SetName("Point");
  type->SetInt64WithName("x", 1);
  type->SetInt64WithName("y", 2);
  // The record takes its fields and their values from the type dictionary, and GetTypeName reports
  // the name given to that dictionary.
  TRef<TSLRecord> record = MakeRef<TSLRecord>(type.Get());
  EXPECT_EQ(record->GetTypeName(), "Point");
  EXPECT_EQ(record->GetCount(), 2);
  record->SetInt64WithName("X", 10);
  EXPECT_EQ(type->GetInt64WithName("x"), 1);  // the defaults were copied
  // Removing a record field keeps its name and leaves its value nil. The name is still at index 1,
  // and reading it gives nullptr.
  record->RemoveObject("y");
  EXPECT_EQ(record->GetObjWithName("y"), nullptr);
  EXPECT_EQ(record->GetNameAtIndex(1), "y");
  // An unknown field fails with GetObjWithName's message, even when RemoveObject is the call made.
  EXPECT_EQ(FailureOf([&] { record->GetObjWithName("z"); }),
            "TSLRecord.GetObjWithName: object with name 'z' not found");
  EXPECT_EQ(FailureOf([&] { record->RemoveObject("z"); }),
            "TSLRecord.GetObjWithName: object with name 'z' not found");
  // Index errors on a record report TSLArray in their message.
  EXPECT_EQ(FailureOf([&] { record->GetObjAtIndex(2); }),
            "TSLArray.ObjectAtIndex: no object to fetch at index 2");
  EXPECT_EQ(FailureOf([&] { record->AddObject("x", nullptr); }),
            "TSLRecord.AddObject: object with name 'x' already exists");

  // CopyObject returns a new record that keeps a pointer to the same type dictionary, along with
  // the changed value x = 10.
  TRef<TSLRecord> copy(static_cast<TSLRecord*>(record->CopyObject()));
  EXPECT_EQ(copy->GetType(), type.Get());
  EXPECT_EQ(copy->GetInt64WithName("x"), 10);
  EXPECT_TRUE(copy->IsEqual(record.Get()));

  // Clear resets the fields to the type's defaults instead of emptying the record.
  record->Clear();
  EXPECT_EQ(record->GetInt64WithName("x"), 1);
  EXPECT_EQ(record->GetInt64WithName("y"), 2);
  EXPECT_FALSE(copy->IsEqual(record.Get()));

  // Assignment between records of a type takes the source's values.
  record->AssignObject(copy.Get());
  EXPECT_EQ(record->GetInt64WithName("x"), 10);
  // Assignment also carries the source's nil for y, rather than keeping the default.
  EXPECT_EQ(record->GetObjWithName("y"), nullptr);
}

TEST_F(Collections, ForEachWalksDepthFirstAndStops) {
  TRef<TSLDictionary> root = MakeRef<TSLDictionary>();
  TRef<TSLArray> list = MakeRef<TSLArray>();
  list->SetStrAtIndex(0, "a");
  list->SetStrAtIndex(1, "b");
  root->SetObjWithName("List", list.Get());
  root->SetInt64WithName("Zed", 1);

  std::vector<std::string> seen;
  // Each visit is written as Level:Name:Index, with ":root" added when the visit has no parent.
  auto record = [&](const TForEachInfo& info, bool&) {
    seen.push_back(std::to_string(info.Level) + ":" + std::string(info.Name) + ":" +
                   std::to_string(info.Index) + (info.Parent ? "" : ":root"));
  };
  // Passing true visits the root itself at level 0, then walks depth first: List at index 0, its
  // two unnamed elements at level 2, then Zed at index 1. The result is true because nothing
  // stopped the walk.
  EXPECT_TRUE(root->ForEach(record, true));
  EXPECT_EQ(seen, (std::vector<std::string>{"0::0:root", "1:List:0", "2::0", "2::1", "1:Zed:1"}));

  seen.clear();
  EXPECT_FALSE(root->ForEach(
      [&](const TForEachInfo& info, bool& stop) {
        record(info, stop);
        // Passing false skips the root, so its children are at level 0. Stop is set at the list's
        // first element, "1::0", so the walk ends there and returns false.
        stop = info.Level == 1 && info.Index == 0 && info.Name.empty();
      },
      false));
  EXPECT_EQ(seen, (std::vector<std::string>{"0:List:0", "1::0"}));
}

using Values = ScriptTest;

TEST_F(Values, NumberConversions) {
  TRef<TSLLongint> l = MakeRef<TSLLongint>();
  // Setting a double on an integer rounds half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2,
  // and 1.4 gives 1.
  for (auto [in, out] : {std::pair{2.5, 2}, {3.5, 4}, {-2.5, -2}, {1.4, 1}}) {
    l->SetDouble(in);
    EXPECT_EQ(l->GetInt64(), out) << in;
  }
  l->SetBoolean(true);
  // An integer stores true as -1.
  EXPECT_EQ(l->GetInt64(), -1);
  // The "$" prefix reads hexadecimal: $1F is 31, which the value then reports in decimal.
  l->SetString("$1F");
  EXPECT_EQ(l->GetString(), "31");
  EXPECT_EQ(FailureOf([&] { l->SetString("1.5"); }), "'1.5' is not a valid integer value");

  TRef<TSLDouble> d = MakeRef<TSLDouble>(-3.9);
  // A double read as an integer truncates toward zero, so -3.9 gives -3. This differs from the
  // rounding of SetDouble above.
  EXPECT_EQ(d->GetInt64(), -3);
  d->SetDouble(1e20);
  EXPECT_EQ(d->GetString(), "1E20");
  d->SetString("0.25");
  EXPECT_EQ(d->GetString(), "0.25");
  d->SetBoolean(true);
  // A double stores true as 1.0, not the -1 an integer uses.
  EXPECT_EQ(d->GetDouble(), 1.0);
  EXPECT_EQ(FailureOf([&] { d->SetString("1,5"); }), "'1,5' is not a valid floating point value");
}

TEST_F(Values, EqualityRules) {
  auto L = [](int64_t v) { return MakeRef<TSLLongint>(v); };
  auto D = [](double v) { return MakeRef<TSLDouble>(v); };
  TRef<TSLObject> a = L(3), b = D(3.9), c = MakeRef<TSLIdent>("a", false),
                  d = MakeRef<TSLIdent>("a", true), e = MakeRef<TSLString>("A"),
                  f = MakeRef<TSLString>("a"), g = MakeRef<TSLBoolean>(true), h = D(3.0);
  struct Case {
    TSLObject* left;
    TSLObject* right;
    bool equal;
  } cases[] = {
      {a.Get(), b.Get(), true},   // the double is truncated
      {b.Get(), a.Get(), false},  // 3.9 is not 3.0
      {h.Get(), a.Get(), true},
      {c.Get(), d.Get(), true},   // the executable flag is not compared
      {e.Get(), f.Get(), false},  // strings are case-sensitive
      {f.Get(), c.Get(), false},
      {g.Get(), a.Get(), false},
  };
  // IsEqual takes the left operand's class as its rule, which makes it asymmetric. The integer 3
  // equals 3.9 because the double is taken as an integer, while the double 3.9 does not equal 3.
  for (const Case& k : cases)
    EXPECT_EQ(k.left->IsEqual(k.right), k.equal) << k.left->ClassName() << " " << k.right->ClassName();

  TRef<TSLArray> x = MakeRef<TSLArray>();
  TRef<TSLBlock> y = MakeRef<TSLBlock>();
  x->SetObjAtIndex(0, a.Get());
  y->SetObjAtIndex(0, h.Get());
  // The array accepts a block as its own kind, and the elements compare by the left element's
  // rule, 3 against 3.0. The block does not accept an array.
  EXPECT_TRUE(x->IsEqual(y.Get()));   // a block is an array
  EXPECT_FALSE(y->IsEqual(x.Get()));  // an array is not a block
  // A nil slot on both sides counts as equal.
  x->SetObjAtIndex(1, nullptr);
  y->SetObjAtIndex(1, nullptr);
  EXPECT_TRUE(x->IsEqual(y.Get()));

  TRef<TSLDictionary> p = MakeRef<TSLDictionary>(), q = MakeRef<TSLDictionary>();
  p->SetInt64WithName("Key", 1);
  q->SetInt64WithName("key", 1);
  EXPECT_FALSE(p->IsEqual(q.Get()));  // names must be byte-identical
}

TEST_F(Values, AssignmentAcceptsOnlyItsOwnClass) {
  TRef<TSLLongint> l = MakeRef<TSLLongint>(1);
  TRef<TSLDouble> d = MakeRef<TSLDouble>(2.0);
  // AssignObject needs the source's own class; the mismatch is rejected before anything changes.
  EXPECT_EQ(FailureOf([&] { l->AssignObject(d.Get()); }), "Invalid class typecast");
  TRef<TSLIdent> literal = MakeRef<TSLIdent>("a", false), exec = MakeRef<TSLIdent>("b", true);
  // Assigning an identifier copies its name but leaves the target's executable flag unchanged.
  literal->AssignObject(exec.Get());
  EXPECT_EQ(literal->GetName(), "b");
  EXPECT_FALSE(literal->GetExecutable());
  EXPECT_EQ(FailureOf([&] { l->SetExecutable(true); }),
            "TSLLongint.SetExecutable: method not implemented");

  TRef<TSLDictionary> dict = MakeRef<TSLDictionary>();
  dict->SetInt64WithName("kept", 1);
  TRef<TSLArray> array = MakeRef<TSLArray>();
  // The failed assignment leaves the dictionary's entry in place.
  EXPECT_EQ(FailureOf([&] { dict->AssignObject(array.Get()); }), "Invalid class typecast");
  EXPECT_TRUE(dict->Known("kept"));
}

TEST_F(Values, CopiesAreDeepAndKeepTheirShape) {
  TRef<TSLProcedure> proc = MakeRef<TSLProcedure>();
  proc->SetExecutable(true);
  proc->SetName("p");
  TRef<TSLArray> params = MakeRef<TSLArray>();
  params->SetStrAtIndex(0, "x");
  proc->SetObjAtIndex(0, params.Get());
  proc->SetObjAtIndex(1, nullptr);
  // Copying the executable procedure gives a plain, non-executable TSLArray that keeps the name
  // "p".
  TSLObject* copy = proc->CopyObject();
  EXPECT_STREQ(copy->ClassName(), "TSLArray");
  EXPECT_FALSE(copy->GetExecutable());
  auto* array = static_cast<TSLArray*>(copy);
  EXPECT_EQ(array->GetName(), "p");
  // Elements are copied deeply: the parameter array is a new object with equal contents, and the
  // nil slot stays nil.
  EXPECT_NE(array->GetObjAtIndex(0), params.Get());
  EXPECT_TRUE(array->GetObjAtIndex(0)->IsEqual(params.Get()));
  EXPECT_EQ(array->GetObjAtIndex(1), nullptr);

  TRef<TSLStack> stack = MakeRef<TSLStack>();
  stack->Push(params.Get());
  stack->Push(proc.Get());
  // A copied stack stays a TSLStack. Its top element, the procedure pushed last, becomes a
  // TSLArray in the copy.
  auto* stackCopy = static_cast<TSLStack*>(stack->CopyObject());
  EXPECT_STREQ(stackCopy->ClassName(), "TSLStack");
  EXPECT_STREQ(stackCopy->GetObjAtIndex(0)->ClassName(), "TSLArray");  // the copied procedure

  TRef<TSLClass> object = MakeRef<TSLClass>();
  // Copying a TSLClass returns the object itself, not a new one.
  EXPECT_EQ(object->CopyObject(), object.Get());
}

TEST_F(Values, ScriptObjectFreesItsHostObjectWithTheDictionary) {
  struct TCountingClass : TScriptClass {
    int destroyed = 0;
    void* CreateScriptObject(TContextInterface&) override { return nullptr; }
    // Adding 1 for a handle equal to this class and 100 for any other handle means a total of
    // exactly 1 proves one call made with the bound handle.
    void DestroyScriptObject(void* handle) override { destroyed += handle == this ? 1 : 100; }
    void CallMethod(void*, int32_t, TContextInterface&) override {}
    std::string GetMethodName(int32_t) override { return {}; }
  } hostClass;
  TRef<TSLClass> object = MakeRef<TSLClass>();
  // hostClass is passed both as the class and as the handle, so the handle that reaches
  // DestroyScriptObject can be recognized.
  object->Bind(&hostClass, &hostClass);
  TRef<TSLDictionary> holder = MakeRef<TSLDictionary>();
  holder->SetObjWithName("obj", object.Get());
  holder->SetObjWithName("copy", object->CopyObject());  // shared, not duplicated
  // The dictionary still holds both references, so dropping the test's TRef destroys nothing.
  object.Reset();
  EXPECT_EQ(hostClass.destroyed, 0);
  holder.Reset();
  // Destroying the dictionary releases the last reference, and the host object is destroyed once,
  // since "copy" named the same object.
  EXPECT_EQ(hostClass.destroyed, 1);
}

TEST_F(Values, CyclicCollectionsCopyAndCompareWithoutEndlessRecursion) {
  TRef<TSLArray> ring = MakeRef<TSLArray>();
  ring->SetStrAtIndex(0, "a");
  // The array holds itself in slot 1, forming a cycle.
  ring->SetObjAtIndex(1, ring.Get());
  TRef<TSLArray> copy(static_cast<TSLArray*>(ring->CopyObject()));
  // The copy's self-reference points at the copy, not at the original.
  EXPECT_EQ(copy->GetObjAtIndex(1), copy.Get());
  EXPECT_TRUE(copy->IsEqual(ring.Get()));
  int visits = 0;
  // Without the root, the walk counts the two slots once each and does not follow the cycle back
  // into the array.
  EXPECT_TRUE(ring->ForEach([&](const TForEachInfo&, bool&) { ++visits; }, false));
  EXPECT_EQ(visits, 2);
  // Break the cycles so the counts reach zero.
  ring->Clear();
  // The copy holds itself as well, so it also has to be cleared.
  copy->Clear();
}

}  // namespace
}  // namespace tolvek
