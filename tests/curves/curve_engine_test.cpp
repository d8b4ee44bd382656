// The curve engine without a drive: the generators against worked examples and their limits,
// unique names, the curve model's bounds and copies, joining, value files, the graph's
// arithmetic, object sets and Axo tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "curves/axo_table.h"
#include "curves/curve.h"
#include "curves/curve_generators.h"
#include "curves/curve_graph.h"
#include "curves/curve_join.h"
#include "curves/curve_manager.h"
#include "curves/curve_values.h"
#include "curves/obj_container.h"
#include "curves/unique_name.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_dictionary.h"
#include "script/sl_scalar.h"

namespace tolvek {
namespace {

// Parses script object text and casts the result to a dictionary. Every text the tests pass here
// starts with a dictionary.
TRef<TSLDictionary> Dict(const std::string& text) {
  TRef<TSLObject> value = StrToObj(text);
  return TRef<TSLDictionary>(CastObj<TSLDictionary>(value.Get()));
}

// Returns the what() text of a std::exception thrown by the action, or "(no failure)" when it
// returns normally. A missing throw therefore shows up as a string mismatch. Exceptions not
// derived from std::exception are not caught.
std::string FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// An ASSERT inside a helper only returns from the helper, so a size mismatch skips this case's
// sample checks while the other cases still run. Samples must match to an absolute 1e-12.
void ExpectSamples(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12) << what << " sample " << i;
}

// Arguments in order: start, end, speed limit, start acceleration, stop acceleration. The three
// limits default to 1.
TProfileLimits Limits(double s, double e, double v = 1, double a = 1, double b = 1) { return {s, e, v, a, b}; }

TEST(CurveGenerators, WorkedExamples) {
  // With five sine samples from 0 to 10, sample 1 sits a quarter of the way through the half
  // cosine: 10 × (1 − cos(π/4)) / 2 ≈ 1.464. Sample 3 mirrors it as 10 minus that value.
  const double quarterSine = 10 * (1 - std::cos(std::numbers::pi / 4)) / 2;
  struct Case {
    const char* what;
    std::vector<double> got;
    std::vector<double> want;
  } cases[] = {
      {"ramp 0..10, 3 samples", RampSamples(0, 10, 3), {0, 5, 10}},
      {"sine 0..10, 3 samples", SineSamples(0, 10, 3), {0, 5, 10}},
      {"sine 0..10, 5 samples", SineSamples(0, 10, 5), {0, quarterSine, 5, 10 - quarterSine, 10}},
      {"minimal jerk 0..1 over 4", MinJerkSamples(0, 1, 5, 4), {0, 1.0 / 12, 0.5, 11.0 / 12, 1}},
      {"trapezoid 0..10, V 2, A B 1", PointToPointSamples(Limits(0, 10, 2, 1, 1), 8, 7), {0, 0.5, 2, 4, 6, 8, 9.5, 10}},
      {"triangle 0..1, V 2, A B 1", PointToPointSamples(Limits(0, 1, 2, 1, 1), 5, 2), {0, 0.125, 0.5, 0.875, 1}},
      {"trapezoid downwards mirrors", PointToPointSamples(Limits(10, 0, 2, 1, 1), 8, 7), {10, 9.5, 8, 6, 4, 2, 0.5, 0}},
      {"ramp of two samples", RampSamples(-3, 4, 2), {-3, 4}},
  };
  // Trapezoid case: V 2 and A = B = 1 give 2 s up covering 2, 2 s down covering 2, and the other 6
  // at speed 2 in 3 s, so 7 s in all. Eight samples put one sample every second: 0.5, 2, 4, 6, 8,
  // 9.5. Triangle case: 0..1 cannot reach speed 2, so the speed peaks at 1 after 1 s and 0.5, and
  // the move takes 2 s.
  for (const Case& c : cases) ExpectSamples(c.got, c.want, c.what);
}

// Many samples must still land on the end value. The point-to-point samples must also respect all
// three limits.
TEST(CurveGenerators, ManySamplesEndOnTheEndValueWithLimitsHonoured) {
  const int n = 4096;
  // A downward move of 0.26 with speed 0.5, start acceleration 2 and stop acceleration 4. It takes
  // 0.25 s up covering 0.0625, 0.125 s down covering 0.03125, and 0.3325 s at speed, so 0.7075 s
  // in all.
  const TProfileLimits p = Limits(0.01, -0.25, 0.5, 2, 4);
  // The samples are taken over exactly the computed motion time, so the last one should be the end
  // point.
  const double time = PointToPointTime(p);
  struct Case {
    const char* what;
    std::vector<double> samples;
    double end;
  } cases[] = {
      {"ramp", RampSamples(1, 2, n), 2},
      {"sine", SineSamples(1, 2, n), 2},
      {"minimal jerk", MinJerkSamples(1, 2, n, 0.3), 2},
      {"point to point", PointToPointSamples(p, n, time), -0.25},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.samples.size(), size_t{n}) << c.what;
    // The last sample must be within 1e-9 of the end, so rounding across 4096 steps must not pile
    // up.
    EXPECT_NEAR(c.samples.back(), c.end, 1e-9) << c.what;
  }
  // Speed and both accelerations of the point-to-point profile stay within their limits.
  const std::vector<double>& x = cases[3].samples;
  // n samples span n − 1 intervals.
  const double dt = time / (n - 1);
  // The first difference over dt approximates speed. It may exceed the limit only by a relative
  // 1e-6 of rounding.
  for (size_t i = 1; i < x.size(); ++i) EXPECT_LE(std::fabs(x[i] - x[i - 1]) / dt, p.MaxSpeed * (1 + 1e-6)) << i;
  // The second difference over dt² approximates acceleration. It is checked against the larger of
  // the two limits (4 here) with 1% slack.
  for (size_t i = 2; i < x.size(); ++i)
    EXPECT_LE(std::fabs(x[i] - 2 * x[i - 1] + x[i - 2]) / (dt * dt), std::max(p.MaxStartAcc, p.MaxStopAcc) * 1.01) << i;
}

TEST(CurveGenerators, MotionTimes) {
  // These are the same worked moves as above: 7 s for the trapezoid, 2 s for the triangle, and 7 s
  // again for the mirrored downward trapezoid.
  EXPECT_DOUBLE_EQ(PointToPointTime(Limits(0, 10, 2, 1, 1)), 7);
  EXPECT_DOUBLE_EQ(PointToPointTime(Limits(0, 1, 2, 1, 1)), 2);
  EXPECT_DOUBLE_EQ(PointToPointTime(Limits(10, 0, 2, 1, 1)), 7);
}

// A time that is zero, negative or NaN is refused with kInvalidCurveTime. A speed or acceleration
// that is zero, negative, NaN or infinite is refused with kInvalidLimits. Fewer than two samples
// is refused by both ramp and sine.
TEST(CurveGenerators, RefusedInputs) {
  // Captured by copy ([=]) in the lambdas that need it.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void()> action;
    std::string error;
  } cases[] = {
      {"minimal jerk over 0", [] { MinJerkSamples(0, 1, 5, 0); }, kInvalidCurveTime},
      {"minimal jerk over -1", [] { MinJerkSamples(0, 1, 5, -1); }, kInvalidCurveTime},
      {"minimal jerk over NaN", [=] { MinJerkSamples(0, 1, 5, nan); }, kInvalidCurveTime},
      {"point to point over 0", [] { PointToPointSamples(Limits(0, 1), 5, 0); }, kInvalidCurveTime},
      {"speed 0", [] { PointToPointSamples(Limits(0, 1, 0, 1, 1), 5, 1); }, kInvalidLimits},
      {"start acceleration -1", [] { PointToPointTime(Limits(0, 1, 1, -1, 1)); }, kInvalidLimits},
      {"stop acceleration NaN", [=] { PointToPointTime(Limits(0, 1, 1, 1, nan)); }, kInvalidLimits},
      {"speed infinite", [] { PointToPointTime(Limits(0, 1, INFINITY, 1, 1)); }, kInvalidLimits},
      {"one sample", [] { RampSamples(0, 1, 1); }, "Invalid number of samples"},
      {"no samples", [] { SineSamples(0, 1, 0); }, "Invalid number of samples"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureOf(c.action), c.error) << c.what;
}

// A trailing "(n)" group of digits, with or without a blank before it, is dropped, and trailing
// blanks are trimmed. Empty text becomes "Untitled". A name that is taken then gets the next free
// number from 2 upward. An empty group or one with letters in it is kept.
TEST(UniqueNames, Numbering) {
  struct Case {
    const char* what;
    std::vector<std::string> taken;
    std::string proposed, want;
  } cases[] = {
      {"next free number", {"Curve", "Curve (2)"}, "Curve", "Curve (3)"},
      {"number dropped when free", {}, "Curve (7)", "Curve"},
      {"number without blank", {}, "Curve(3)", "Curve"},
      {"empty becomes Untitled", {}, "", "Untitled"},
      {"Untitled numbered", {"Untitled"}, "", "Untitled (2)"},
      {"empty group only trimmed", {}, "Curve ()  ", "Curve ()"},
      {"letters in group only trimmed", {}, "Curve (x)", "Curve (x)"},
      {"trailing blanks trimmed", {"Curve"}, "Curve   ", "Curve (2)"},
  };
  for (const Case& c : cases) {
    // The taken names are checked by a linear search of this case's list.
    auto taken = [&](const std::string& name) {
      return std::find(c.taken.begin(), c.taken.end(), name) != c.taken.end();
    };
    EXPECT_EQ(MakeUniqueName(c.proposed, taken), c.want) << c.what;
  }
}

// Every test on this fixture sees the standard wizards and a curve-info dictionary holding
// ActualVersion 3.
class CurveModel : public ::testing::Test {
protected:
  CurveModel() {
    manager.RegisterStandardWizards();
    manager.SetCurveInfo(*info);
  }
  // Member initializers run before the constructor body, so `info` already holds its dictionary
  // when the body dereferences it.
  TRef<TSLDictionary> info = Dict("[D /ActualVersion 3 ]");
  TCurveManager manager;
};

// Four samples over time 3 give an interval of 1. ValueAt(2.5) interpolates halfway between 2 and
// 4, giving 3. Times past the end clamp to the last sample, but a negative time reaches GetData
// and fails there.
TEST_F(CurveModel, ValuesAndBounds) {
  TCurve curve;
  curve.SetSamples({0, 1, 2, 4});
  curve.SetTime(3);
  EXPECT_EQ(curve.ValueAt(3), 4);
  EXPECT_EQ(curve.ValueAt(30), 4);
  EXPECT_EQ(curve.ValueAt(2.5), 3);
  EXPECT_DOUBLE_EQ(curve.SampleInterval(), 1);
  EXPECT_EQ(FailureOf([&] { curve.GetData(4); }), "TCurve.GetData: index out of bounds.");
  EXPECT_EQ(FailureOf([&] { curve.ValueAt(-2); }), "TCurve.GetData: index out of bounds.");
  // A time of zero, like a single sample below, leaves no interval, so both ValueAt and
  // SampleInterval refuse with "Invalid curve".
  curve.SetTime(0);
  EXPECT_EQ(FailureOf([&] { curve.ValueAt(0.5); }), "Invalid curve");
  EXPECT_EQ(FailureOf([&] { curve.SampleInterval(); }), "Invalid curve");
  TCurve one;
  one.SetSamples({5});
  EXPECT_EQ(FailureOf([&] { one.SampleInterval(); }), "Invalid curve");
  TCurve fresh;
  // A fresh curve allows 18751 points. With 20000 samples set, PointsToAdd reports 0 rather than a
  // negative number.
  EXPECT_EQ(fresh.MaxPoints(), 18751);
  fresh.SetSamples(std::vector<double>(20000, 0.0));
  EXPECT_EQ(fresh.PointsToAdd(), 0);
  EXPECT_EQ(fresh.MinMax(), std::make_pair(0.0, 0.0));
}

// Curves opened from the same stored data do not share anything. Changing one curve, or changing
// the stored WizardInfo afterwards, leaves the other curve as it was opened. Data written out with
// WriteData does not follow later edits either.
TEST_F(CurveModel, OpenedCurvesOwnTheirSamplesAndWizardInfo) {
  TRef<TSLDictionary> stored = Dict(
      "[D /Info [D /Type 'NewCurve' /Version 3 /Name 'A' ] /Data [D /CurveName 'A' /CurveType 'LinPosTime' "
      "/Data [A 1 2.5 3 ] /WizardInfo [D /Time 2.0 /Type 'Manual' /Version 1 ] /XDimID 0 /YDimID 0 ] ]");
  TSLDictionary* info = CastObj<TSLDictionary>(stored->GetObjWithName("Info"));
  TSLDictionary* data = CastObj<TSLDictionary>(stored->GetObjWithName("Data"));
  // The last argument is the version the stored Info must carry.
  auto a = TCurve::CreateOpen(*info, *data, 3);
  auto b = TCurve::CreateOpen(*info, *data, 3);
  a->SetTime(9);
  a->SetData(0, 7);
  EXPECT_EQ(b->Time(), 2);
  EXPECT_EQ(b->GetData(0), 1);
  EXPECT_EQ(a->Samples(), (std::vector<double>{7, 2.5, 3}));
  // SetTime and SetData mark the curve as modified.
  EXPECT_TRUE(a->Modified());
  CastObj<TSLDictionary>(data->GetObjWithName("WizardInfo"))->SetDoubleWithName("Time", 5);
  EXPECT_EQ(b->Time(), 2);

  TRef<TSLDictionary> written = MakeRef<TSLDictionary>();
  // The written Data array keeps 2.5 at index 1 even though the curve's sample is set to 99 right
  // after.
  b->WriteData(*written);
  b->SetData(1, 99);
  EXPECT_EQ(CastObj<TSLArray>(written->GetObjWithName("Data"))->GetCount(), 3);
  EXPECT_EQ(CastObj<TSLNumber>(CastObj<TSLArray>(written->GetObjWithName("Data"))->GetObjAtIndex(1))->GetDouble(), 2.5);
}

// The Info must have type NewCurve and a version equal to the one passed in, so 2 against 3 and 3
// against -1 are both refused. A sample that is not a number is named by its position counted from
// 1, which is why 'two' is sample 2.
TEST_F(CurveModel, RefusedStoredCurves) {
  const std::string data = "/Data [D /CurveName 'A' /CurveType 'LinPosTime' /Data [A 1 2 ] /WizardInfo [D /Time 1.0 ] ]";
  struct Case {
    const char* what;
    std::string stored;
    int version;
    std::string error;
  } cases[] = {
      {"other version", "[D /Info [D /Type 'NewCurve' /Version 2 ] " + data + " ]", 3, "TCurve.CreateOpen: unknown type or version!"},
      {"other type", "[D /Info [D /Type 'AxoTable' /Version 3 ] " + data + " ]", 3, "TCurve.CreateOpen: unknown type or version!"},
      {"no curve info", "[D /Info [D /Type 'NewCurve' /Version 3 ] " + data + " ]", -1, "TCurve.CreateOpen: unknown type or version!"},
      {"text sample",
       "[D /Info [D /Type 'NewCurve' /Version 3 ] /Data [D /CurveName 'A' /CurveType 'X' /Data [A 1 'two' ] "
       "/WizardInfo [D /Time 1.0 ] ] ]",
       3, "TCurve.CreateOpen: sample 2 is not a number"},
  };
  for (const Case& c : cases) {
    TRef<TSLDictionary> stored = Dict(c.stored);
    EXPECT_EQ(FailureOf([&] {
                TCurve::CreateOpen(*CastObj<TSLDictionary>(stored->GetObjWithName("Info")),
                                   *CastObj<TSLDictionary>(stored->GetObjWithName("Data")), c.version);
              }),
              c.error)
        << c.what;
  }
}

// A failed generation leaves the earlier samples untouched. The Manual wizard's Generate keeps the
// samples it was given.
TEST_F(CurveModel, FailedGenerationKeepsTheCurve) {
  TCurve curve;
  manager.FindWizard("Minimal Jerk")->InitWizardInfo(curve.WizardInfo());
  curve.SetEndPoint(1);
  curve.SetSamples({1, 2, 3});
  curve.SetTime(0);
  EXPECT_EQ(FailureOf([&] { curve.Generate(5, manager); }), "Invalid curve time");
  EXPECT_EQ(curve.Samples(), (std::vector<double>{1, 2, 3}));
  TCurve manual;
  manager.FindWizard("Manual")->InitWizardInfo(manual.WizardInfo());
  manual.SetSamples({4, 5, 6});
  manual.Generate(16, manager);
  EXPECT_EQ(manual.Samples(), (std::vector<double>{4, 5, 6}));
  // Ramp is already among the standard wizards the fixture registered, so registering it again is
  // refused.
  EXPECT_EQ(FailureOf([&] { manager.RegisterCurveWizard(std::make_unique<TRampWizard>()); }),
            "TCurveManager.RegisterCurveWizard: curve wizard already registered");
  // Index 5 is past the standard wizards, so GetWizard refuses it.
  EXPECT_EQ(FailureOf([&] { manager.GetWizard(5); }), "TCurveManager.GetWizard: Index out of bound.");
}

// The joined curve uses the finest sample interval of its parts: a has 0.25, b has 0.5 and c has
// 2. The total time is 1 + 1 + 2 = 4, so 4 / 0.25 = 16 intervals, or 17 samples.
TEST_F(CurveModel, JoinProposesTheFinestSpacing) {
  TCurve a, b, c;
  a.SetTime(1);
  a.SetSamples({0, 1, 2, 3, 4});  // interval 0.25
  b.SetTime(1);
  b.SetSamples({4, 4, 4});
  c.SetTime(2);
  c.SetSamples({4, 6});
  const std::vector<const TCurve*> curves = {&a, &b, &c};
  EXPECT_EQ(ProposedJoinLength(curves), 17);
  EXPECT_EQ(JoinedTime(curves), 4);
  const std::vector<double> joined = ResampleJoined(curves, 17);
  ASSERT_EQ(joined.size(), 17u);
  EXPECT_EQ(joined.front(), 0);
  // Sample 2 lies at t = 0.5, inside a, where a's value is 2.
  EXPECT_DOUBLE_EQ(joined[2], 2);
  EXPECT_DOUBLE_EQ(joined.back(), 6);
  // An argument of 1 names curves 1 and 2 in the question text.
  EXPECT_EQ(JoinMismatchQuestion(1), "End point in curve 1 and start point in curve 2 are not the same. Proceed anyway?");
}

// The format is one number per line. LF, CR LF and a lone CR each end a line, and the last line
// may be left unended. An empty text yields no values, but a blank line inside the text is refused
// as an empty number.
TEST(CurveValues, Files) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<double> values;
    std::string error;
  } cases[] = {
      {"every line, last ended", "1\n2\n3\n", {1, 2, 3}, ""},
      {"last line unended", "1\n2\n3", {1, 2, 3}, ""},
      {"CR LF", "1.5\r\n-2E3\r\n", {1.5, -2000}, ""},
      {"lone CR", "1\r2\r", {1, 2}, ""},
      {"empty file", "", {}, ""},
      {"blank line inside", "1\n\n2\n", {}, "'' is not a valid floating point value"},
      {"not a number", "1\nx\n", {}, "'x' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    // An empty error text marks a case that must parse without failing.
    if (c.error.empty())
      EXPECT_EQ(ParseCurveValues(c.text), c.values) << c.what;
    else
      EXPECT_EQ(FailureOf([&] { ParseCurveValues(c.text); }), c.error) << c.what;
  }
  const std::vector<double> values = {0.1, -1e-7, 12345.678901234, 0, 12345678901234567890.0, 1.0 / 3};
  // The comparison is exact, so FormatCurveValues must write enough digits for 1/3, a tiny value
  // and a 20-digit value to read back bit for bit.
  EXPECT_EQ(ParseCurveValues(FormatCurveValues(values)), values);
}

TEST(CurveGraph, NearestSampleStaysOnTheCurve) {
  struct Case {
    const char* what;
    double time;
    int want;
  } cases[] = {
      {"left of the start", -5.0, 0}, {"rounds down", 1.2, 1}, {"rounds up", 1.6, 2},
      {"at the end", 3.0, 3},         {"right of the end", 99.0, 3},
  };
  // With the second and third arguments 1.0 and 4, times clamp to indices 0 through 3 and
  // otherwise round to the nearest index: 1.2 gives 1 and 1.6 gives 2.
  for (const Case& c : cases) EXPECT_EQ(NearestSample(c.time, 1.0, 4), c.want) << c.what;
  // With a count of 0 there is no sample, and the result is -1.
  EXPECT_EQ(NearestSample(1, 1, 0), -1);
}

TEST(CurveGraph, FitView) {
  struct Case {
    const char* what;
    double max, min;
    int k;
    double origin, division;
  } cases[] = {
      {"span above divisions", 100, 0, 10, -5, 12},
      {"origin lowered below min", 0, -10, 5, -11, 3},
      {"small span", 5, 1, 10, 0.8, 0.44},
      {"flat at 3", 3, 3, 10, -2, 1},
      {"flat at 0", 0, 0, 10, -5, 1},
      {"flat at 0.5", 0.5, 0.5, 10, -2, 0.5},
      {"flat at -0.5", -0.5, -0.5, 10, -3, 0.5},
  };
  // Each fit must succeed, and its origin and division must match the listed values to 1e-12, flat
  // curves included.
  for (const Case& c : cases) {
    TAxisFit fit;
    ASSERT_TRUE(FitAxis(c.max, c.min, c.k, fit)) << c.what;
    EXPECT_NEAR(fit.Origin, c.origin, 1e-12) << c.what;
    EXPECT_NEAR(fit.Division, c.division, 1e-12) << c.what;
  }
  TAxisFit fit;
  // A division count of 0 cannot be fitted, so FitAxis returns false.
  EXPECT_FALSE(FitAxis(1, 0, 0, fit));
}

TEST_F(CurveModel, ObjectSetsAndAxoTables) {
  TEloDataTypeList types;
  types.RegisterStandardTypes();
  // AxoTable is already one of the standard types, so registering it again is refused.
  EXPECT_EQ(FailureOf([&] { types.RegisterType("AxoTable", nullptr); }), "EloDataType already registered");
  TObjContainer set;
  TRef<TSLDictionary> axo = Dict(
      "[D /Info [D /Type 'AxoTable' /Version 1 /Name 'T' ] /Data [D /AxoTableName 'Table' /CmdCount 1 /Voltage 4800 "
      "/Payload 2 /Orientation 1 /ExtForce -3 /PGain 10 /DGain 4 /IGain 1 /CmdArray [A [R [D:C /Caption '' /Value 0 ] [A 'x' 1 ] ] [R @C [A 'y' 2 ] ] ] ] ]");
  TSLDictionary& info = *CastObj<TSLDictionary>(axo->GetObjWithName("Info"));
  TSLDictionary& data = *CastObj<TSLDictionary>(axo->GetObjWithName("Data"));
  set.AddFromStored(info, data);
  // Adding the same stored table twice gives the second object the unique name "T (2)".
  set.AddFromStored(info, data);
  ASSERT_EQ(set.ObjectCount(), 2);
  EXPECT_EQ(set.GetObjectAtIndex(1).Name(), "T (2)");
  auto& table = dynamic_cast<TAxoTable&>(set.GetObjectAtIndex(0));
  EXPECT_EQ(table.CommandCount(), 1);
  EXPECT_EQ(table.Voltage, 4800);
  EXPECT_EQ(table.ExtForce, -3);

  // `info` refers into the stored dictionary, so these edits reach the next AddFromStored. Version
  // 2 is refused by the table, and an unregistered type is refused by the set, which names that
  // type.
  info.SetInt64WithName("Version", 2);
  EXPECT_EQ(FailureOf([&] { set.AddFromStored(info, data); }), "TAxoTable.CreateOpen: unknown type or version!");
  info.SetStrWithName("Type", "MTInputs");
  EXPECT_EQ(FailureOf([&] { set.AddFromStored(info, data); }),
            "TObjContainer.AddFromStored: unknown data object type 'MTInputs'");
  set.DeleteObject(0);
  // Deleting an object sets the set's kObjectDeleted flag.
  EXPECT_EQ(set.ModifiedFlags(), TObjContainer::kObjectDeleted);
  // After the delete only index 0 remains. The refusal's message comes from GetObjectAtIndex.
  EXPECT_EQ(FailureOf([&] { set.DeleteObject(1); }), "TObjContainer.GetObjectAtIndex: index out of bounds.");
}

}  // namespace
}  // namespace tolvek
