// Visibility flags on their own: equations and their errors, the bit stack's limit, loading a
// module's flags and the calculation order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parameter_test_support.h"
#include "parameters/bit_stack.h"
#include "parameters/visibility_controller.h"
#include "script/object_text.h"

namespace tolvek::testing {
namespace {

// Loads `flags` (the text of a "VisibilityFlags" array) into `controller`.
void Load(TVisibilityController& controller, const std::string& flags) {
  // The flags text is wrapped in a dictionary under the /VisibilityFlags key, and LoadFlags is
  // given that parsed dictionary.
  TRef<TSLObject> module = StrToObj("[D /VisibilityFlags " + flags + " ]");
  controller.LoadFlags(*CastObj<TSLDictionary>(module.Get()));
}

TEST(Visibility, EquationsComputeOnTheBitStack) {
  struct Case {
    const char* what;
    std::vector<std::string> tokens;
    bool result;
    const char* failure;
  };
  // A is true, B is false.
  const Case cases[] = {
      {"or", {"AA", "BB", "#"}, true, ""},
      {"and", {"AA", "BB", "&"}, false, ""},
      {"not", {"AA", "!"}, false, ""},
      {"a single operand copies it", {"AA"}, true, ""},
      {"operands used twice", {"AA", "AA", "&", "BB", "!", "&"}, true, ""},
      {"two results", {"AA", "BB"}, false, "TVisibilityFlag.Calculate: error in equation"},
      {"operator without its operands", {"AA", "#"}, false, "TBitStack.Pop: stack underflow"},
      {"unknown one-character token", {"AA", "%"}, false, "undefined command token: %"},
      {"unknown flag", {"CC"}, false, "visibility flag with name 'CC' not found"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh controller, so flags and equations from one case never reach the
    // next.
    TVisibilityController controller;
    controller.AddFlag("AA").Value = true;
    controller.AddFlag("BB").Value = false;
    TVisibilityFlag& flag = controller.AddFlag("R");
    // R starts at the opposite of the expected result, so a passing case shows that Calculate
    // wrote the value and did not just leave it.
    flag.Value = !c.result;
    // Compile and Calculate run in one lambda, so a failure from either step is compared.
    // FailureOf gives an empty text when nothing failed, which is what the successful cases
    // expect.
    const std::string failure = FailureOf([&] {
      flag.Compile(c.tokens);
      flag.Calculate();
    });
    EXPECT_EQ(failure, c.failure) << c.what;
    // Value is checked only for equations that ran through. For failing cases only the message
    // counts.
    if (failure.empty()) {
      EXPECT_EQ(flag.Value, c.result) << c.what;
    }
  }
}

TEST(Visibility, TheStackHoldsThirtyOneBits) {
  // With 31 pushes there are 31 "AA" tokens before the 30 "&" tokens. Every operand is pushed
  // before any operator pops, so the stack peaks at 31 entries. With 32 pushes it needs a 32nd
  // entry, and Calculate reports the overflow.
  for (int pushes : {31, 32}) {
    TVisibilityController controller;
    controller.AddFlag("AA").Value = true;
    std::vector<std::string> tokens(static_cast<size_t>(pushes), "AA");
    for (int i = 1; i < pushes; ++i) tokens.push_back("&");
    TVisibilityFlag& flag = controller.AddFlag("R");
    flag.Compile(tokens);
    EXPECT_EQ(FailureOf([&] { flag.Calculate(); }), pushes == 31 ? "" : "TBitStack.Push: stack overflow") << pushes;
  }
  TBitStack stack;
  // Pushes 32 to 40 each fail, and FailureOf absorbs each failure so the loop goes on. The count
  // check then shows that a refused push left the stack unchanged.
  for (int i = 0; i < 40; ++i) FailureOf([&] { stack.Push(true); });
  EXPECT_EQ(stack.Count(), 31) << "a refused push leaves the count at the limit";
}

TEST(Visibility, LoadingCreatesImportsAndOrdersFlags) {
  TVisibilityController controller;
  Load(controller, "[A [D /Type 'Bool' /Name 'B0' ] [D /Type 'C' /Name 'C1' /Equation [A 'B0' ] ] ]");
  // Equations may name flags further down the array and flags of earlier modules.
  Load(controller,
       "[A [D /Type 'Calc' /Name 'A3' /Equation [A 'Z2' ] ] [D /Type 'C' /Name 'Z2' /Equation [A 'C1' '!' ] ]"
       " [D /Type 'Imported' /Name 'C1' ] ]");
  // A flag without an equation (B0) has level 0. Each computed flag is one above the highest flag
  // its equation names: C1 over B0 gives 1, Z2 over C1 gives 2 and A3 over Z2 gives 3. Their order
  // in the array plays no part.
  EXPECT_EQ(controller.FindFlag("B0").Level, 0);
  EXPECT_EQ(controller.FindFlag("C1").Level, 1);
  EXPECT_EQ(controller.FindFlag("Z2").Level, 2);
  EXPECT_EQ(controller.FindFlag("A3").Level, 3);
  EXPECT_EQ(controller.MaxLevel(), 3);
  // EvaluateAll works level by level: C1 = B0 = true, Z2 = !C1 = false, A3 = Z2 = false.
  controller.FindFlag("B0").Value = true;
  controller.EvaluateAll();
  EXPECT_TRUE(controller.FindFlag("C1").Value);
  EXPECT_FALSE(controller.FindFlag("A3").Value);
}

TEST(Visibility, LoadingRefusesBrokenFlags) {
  struct Case {
    const char* what;
    const char* flags;
    const char* failure;
  };
  // The duplicate case uses 'F' and 'f', so names clash regardless of letter case. The circular
  // case fails only once both flags are known, in SetupCalcOrder.
  const Case cases[] = {
      {"unknown type", "[A [D /Type 'X' /Name 'F' ] ]", "unknow visibility flag type 'X' for 'F'"},
      {"empty type", "[A [D /Type '' /Name 'F' ] ]", "unknow visibility flag type '' for 'F'"},
      {"import of an unknown flag", "[A [D /Type 'I' /Name 'F' ] ]", "visibility flag with name 'F' not found"},
      {"a name twice", "[A [D /Type 'B' /Name 'F' ] [D /Type 'B' /Name 'f' ] ]", "String list does not allow duplicates"},
      {"circular references",
       "[A [D /Type 'C' /Name 'C1' /Equation [A 'C2' ] ] [D /Type 'C' /Name 'C2' /Equation [A 'C1' ] ] ]",
       "TVisibilityController.SetupCalcOrder: circular references"},
  };
  for (const Case& c : cases) {
    // The import case relies on the controller holding no flags before the load.
    TVisibilityController controller;
    EXPECT_EQ(FailureOf([&] { Load(controller, c.flags); }), c.failure) << c.what;
  }
}

}  // namespace
}  // namespace tolvek::testing
