// Built-in arithmetic, logic and comparison operations.
//
// Two integers stay integer with 64-bit wrap-around; a real operand makes the result real.
// Float results that are not finite are refused with the failure the platform's floating
// point unit reports, since such values could neither be compared sensibly nor written.
#include <cmath>
#include <limits>

#include "platform/text_format.h"
#include "script/interp/internal_procedure.h"

namespace tolvek {

namespace {

// Signed overflow is undefined in C++, so the sum, difference and product are taken in uint64_t,
// which wraps modulo 2^64, and then converted back. For example, INT64_MAX plus 1 gives INT64_MIN.
int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// `value` when finite; otherwise the floating-point failure for it.
double Finite(double value) {
  // NaN is reported as an invalid operation and either infinity as an overflow; for example, 1e308
  // * 10 is infinite and fails as an overflow.
  if (std::isnan(value)) throw EError("Invalid floating point operation");
  if (std::isinf(value)) throw EError("Floating point overflow");
  return value;
}

// A float operation's result, given as a function of its operands (checked as above).
double Quotient(double a, double b) {
  // A zero divisor (-0.0 included) splits by the dividend: 0/0 or NaN/0 is an invalid operation,
  // and any other dividend, such as 1/0, is a division by zero. A NaN divisor is not zero and
  // fails in Finite as invalid.
  if (b == 0) {
    if (a == 0 || std::isnan(a)) throw EError("Invalid floating point operation");
    throw EError("Floating point division by zero");
  }
  return Finite(a / b);
}

// Zero is refused as a division by zero, since its logarithm would be minus infinity. A NaN passes
// both tests and fails in Finite as invalid.
double Logarithm(double value, double (*log)(double)) {
  if (value == 0) throw EError("Floating point division by zero");
  if (value < 0) throw EError("Invalid floating point operation");
  return Finite(log(value));
}

// Float to a 64-bit integer; values outside the range are an invalid operation.
int64_t CheckedInt64(double value) {
  // -2^63 is exactly representable and lies in range, while 2^63 is one past INT64_MAX and is
  // refused. NaN fails both comparisons, so the negated test refuses it too. The cast then
  // truncates toward zero, so 2.9 gives 2.
  if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
    throw EError("Invalid floating point operation");
  return static_cast<int64_t>(value);
}

// Replaces the two operands by an integer result, reusing the lower operand's value object
// when the stack holds the only reference to it.
void ReplaceWithInt(TSLContext& context, int64_t result) {
  // The lower operand is fetched before the top is dropped, and it is then the top. It is
  // overwritten in place only when nothing else holds it, since another holder would see its value
  // change, when it is exactly TSLLongint, and when it carries no debug information. Otherwise it
  // is dropped as well and a new integer is pushed.
  TSLValueStack& operands = context.Operands();
  TSLObject* a = operands.Top(1);
  operands.Drop();
  if (a && a->GetCount() == 1 && &typeid(*a) == &typeid(TSLLongint) && !a->GetDbgInfo()) {
    static_cast<TSLLongint*>(a)->TSLLongint::SetInt64(result);
    return;
  }
  operands.Drop();
  PushInt(context, result);
}

// `count` is 1 or 2 here. The lowest operand is kept, the ones above it are dropped, and the reuse
// rule of ReplaceWithInt applies. With count 1, the loop drops nothing and the top itself is the
// candidate.
void ReplaceWithReal(TSLContext& context, int32_t count, double result) {
  TSLValueStack& operands = context.Operands();
  TSLObject* a = operands.Top(count - 1);
  for (int32_t i = 1; i < count; ++i) operands.Drop();
  if (a && a->GetCount() == 1 && &typeid(*a) == &typeid(TSLDouble) && !a->GetDbgInfo()) {
    static_cast<TSLDouble*>(a)->TSLDouble::SetDouble(result);
    return;
  }
  operands.Drop();
  PushReal(context, result);
}

// Two numeric operands: the integer operation when both are integers, else the float one.
template <int64_t (*IntOp)(int64_t, int64_t), double (*RealOp)(double, double)>
void NumberPair(TSLContext& context) {
  // The dispatch entry only tested the lower operand, so both are cast before anything is popped,
  // and a non-number on top fails with the stack intact. Integer arithmetic needs both to be
  // TSLLongint: 2 3 add gives 5, while 2 3.5 add gives 5.5.
  TSLObject* b = AnyOperand(context, 0);
  TSLObject* a = AnyOperand(context, 1);
  auto* bNumber = CastObj<TSLNumber>(b);
  auto* aNumber = CastObj<TSLNumber>(a);
  if (dynamic_cast<TSLLongint*>(a) && dynamic_cast<TSLLongint*>(b)) {
    ReplaceWithInt(context, IntOp(aNumber->GetInt64(), bNumber->GetInt64()));
    return;
  }
  ReplaceWithReal(context, 2, RealOp(aNumber->GetDouble(), bNumber->GetDouble()));
}

// Float results go through Finite, so 1e308 1e308 add fails as an overflow rather than pushing
// infinity.
double RealAdd(double a, double b) { return Finite(a + b); }
double RealSub(double a, double b) { return Finite(a - b); }
double RealMul(double a, double b) { return Finite(a * b); }

// Replaces the top by a new integer: kept out of line, so that the in-place case of the fast
// path below needs no frame for it.
[[gnu::noinline]] void ReplaceTopWithNewInt(TSLContext& context, int64_t result) {
  context.Operands().DropExact<TSLLongint>();
  PushInt(context, result);
}

// The two topmost operands when both are exactly TSLLongint (`a` below `b`), the case the
// integer fast paths take; false otherwise.
inline bool TopTwoIntegers(TSLValueStack& operands, TSLLongint*& a, TSLLongint*& b) {
  // The count is checked first because TopUnchecked does no bounds check. The exact typeid test
  // sends subclasses of TSLLongint down the general path.
  if (operands.Count() < 2) return false;
  TSLObject* top = operands.TopUnchecked(0);
  TSLObject* below = operands.TopUnchecked(1);
  if (!top || !below || &typeid(*top) != &typeid(TSLLongint) || &typeid(*below) != &typeid(TSLLongint))
    return false;
  a = static_cast<TSLLongint*>(below);
  b = static_cast<TSLLongint*>(top);
  return true;
}

// The integer fast path shared by add, sub and mul: both operands exactly TSLLongint.
template <int64_t (*IntOp)(int64_t, int64_t)>
bool IntFastPath(TSLContext& context) {
  TSLValueStack& operands = context.Operands();
  TSLLongint* a;
  TSLLongint* b;
  if (!TopTwoIntegers(operands, a, b)) return false;
  // The result is computed before the top is dropped, since b is read from it. The qualified calls
  // skip virtual dispatch on operands whose exact class is already known.
  const int64_t result = IntOp(a->TSLLongint::GetInt64(), b->TSLLongint::GetInt64());
  // As ReplaceWithInt, on operands already known to be there.
  operands.DropExact<TSLLongint>();
  if (a->GetCount() == 1 && !a->GetDbgInfo()) {
    a->TSLLongint::SetInt64(result);
    return true;
  }
  ReplaceTopWithNewInt(context, result);
  return true;
}

class TSLAddProcedure final : public TSLPolymorphProcedure {
public:
  TSLAddProcedure() { MarkPlain(); }
  const char* ClassName() const override { return "TSLAddProcedure"; }
  void Execute(TSLContext& context) override {
    // Two exact integers never reach the dispatch table. Everything else goes through
    // TSLPolymorphProcedure::Execute, which fills the table on first use.
    if (!IntFastPath<WrapAdd>(context)) TSLPolymorphProcedure::Execute(context);
  }

protected:
  // Dispatch is on the lower operand: numbers add, two strings concatenate ("ab" and "cd" give
  // "abcd"), and an array takes the top operand as a new element.
  void RegisterProcedures() override {
    Register(IsA<TSLNumber>, 1, NumberPair<WrapAdd, RealAdd>);
    Register(IsA<TSLString>, 1, AddStrings);
    Register(IsA<TSLArray>, 1, AddToArray);
  }

private:
  static void AddStrings(TSLContext& context) {
    TSLValueStack& operands = context.Operands();
    // Both operands are checked before any pop: the top through StrOperand, the lower through
    // OperandAs. In the in-place case only the top is dropped, and the enlarged left string stays
    // as the result.
    const std::string& b = StrOperand(context, 0);
    auto* a = OperandAs<TSLString>(context, 1);
    if (a->GetCount() == 1 && &typeid(*a) == &typeid(TSLString) && !a->GetDbgInfo()) {
      // The stack holds the only reference to the left string: append in place instead of
      // copying its text (b cannot be the same object, which would hold a second reference).
      const_cast<std::string&>(a->GetText()).append(b);
      operands.Drop();
      return;
    }
    // The new text is built before the pop, because b refers into the top operand's object.
    std::string text;
    text.reserve(a->GetText().size() + b.size());
    text.append(a->GetText()).append(b);
    PopOperands(context, 2);
    PushStr(context, std::move(text));
  }
  // The value is popped with a reference of its own so it outlives its stack slot, then appended,
  // and then the array is dropped too. So add on an array pushes no result; its effect is the
  // grown array object.
  static void AddToArray(TSLContext& context) {
    TSLValueStack& operands = context.Operands();
    auto* array = OperandAs<TSLArray>(context, 1);
    TRef<TSLObject> value = operands.PopRef();
    array->Append(value.Get());
    operands.Drop();
  }
};

class TSLSubProcedure final : public TSLPolymorphProcedure {
public:
  TSLSubProcedure() { MarkPlain(); }
  const char* ClassName() const override { return "TSLSubProcedure"; }
  void Execute(TSLContext& context) override {
    if (!IntFastPath<WrapSub>(context)) TSLPolymorphProcedure::Execute(context);
  }

protected:
  void RegisterProcedures() override { Register(IsA<TSLNumber>, 1, NumberPair<WrapSub, RealSub>); }
};

class TSLMulProcedure final : public TSLPolymorphProcedure {
public:
  TSLMulProcedure() { MarkPlain(); }
  const char* ClassName() const override { return "TSLMulProcedure"; }
  void Execute(TSLContext& context) override {
    if (!IntFastPath<WrapMul>(context)) TSLPolymorphProcedure::Execute(context);
  }

protected:
  void RegisterProcedures() override { Register(IsA<TSLNumber>, 1, NumberPair<WrapMul, RealMul>); }
};

// Div is not marked plain. It always answers a real: 7 2 div gives 3.5 and 4 2 div gives 2.0. A
// zero divisor fails in Quotient before anything is popped.
class TSLDivProcedure final : public TSLPolymorphProcedure {
public:
  const char* ClassName() const override { return "TSLDivProcedure"; }

protected:
  void RegisterProcedures() override { Register(IsA<TSLNumber>, 1, Divide); }

private:
  static void Divide(TSLContext& context) {
    const double b = OperandAs<TSLNumber>(context, 0)->GetDouble();
    const double a = OperandAs<TSLNumber>(context, 1)->GetDouble();
    ReplaceWithReal(context, 2, Quotient(a, b));
  }
};

// Dividing INT64_MIN by -1 overflows, which C++ leaves undefined, so -1 is handled as a wrapping
// negation that gives INT64_MIN back. Otherwise division truncates toward zero: -7 2 idiv gives
// -3.
TOLVEK_SL_PLAIN_OPERATOR(Idiv) {
  const int64_t b = IntOperand(context, 0);
  const int64_t a = IntOperand(context, 1);
  if (b == 0) throw EError("Division by zero");
  ReplaceWithInt(context, b == -1 ? WrapSub(0, a) : a / b);
}

// A divisor of -1 always leaves remainder 0. It is answered directly because INT64_MIN % -1 is
// undefined in C++. The remainder takes the sign of the dividend: -7 2 mod gives -1, and 7 -2 mod
// gives 1.
TOLVEK_SL_PLAIN_OPERATOR(Mod) {
  const int64_t b = IntOperand(context, 0);
  const int64_t a = IntOperand(context, 1);
  if (b == 0) throw EError("Division by zero");
  ReplaceWithInt(context, b == -1 ? 0 : a % b);
}

// One numeric operand: an integer stays integer, a real stays real.
template <int64_t (*IntOp)(int64_t), double (*RealOp)(double)>
class TSLUnaryNumber : public TSLPolymorphProcedure {
protected:
  // Integers are tested first, then reals; IsA also accepts subclasses. The operand is read before
  // it is popped, so a failing read leaves it in place.
  void RegisterProcedures() override {
    Register(IsA<TSLLongint>, 0, [](TSLContext& context) {
      const int64_t value = IntOperand(context, 0);
      PopOperands(context, 1);
      PushInt(context, IntOp(value));
    });
    Register(IsA<TSLDouble>, 0, [](TSLContext& context) {
      const double value = RealOperand(context, 0);
      PopOperands(context, 1);
      PushReal(context, RealOp(value));
    });
  }
};

// Negation and absolute value wrap as WrapSub does, so both map INT64_MIN to itself.
int64_t IntNeg(int64_t value) { return WrapSub(0, value); }
double RealNeg(double value) { return -value; }
int64_t IntAbs(int64_t value) { return value < 0 ? WrapSub(0, value) : value; }
double RealAbs(double value) { return std::fabs(value); }

class TSLNegProcedure final : public TSLUnaryNumber<IntNeg, RealNeg> {
public:
  const char* ClassName() const override { return "TSLNegProcedure"; }
};
class TSLAbsProcedure final : public TSLUnaryNumber<IntAbs, RealAbs> {
public:
  const char* ClassName() const override { return "TSLAbsProcedure"; }
};

// One numeric operand, a result of another kind made by `Op` from its float value.
template <void (*Op)(TSLContext&, double)>
class TSLFromFloat : public TSLPolymorphProcedure {
protected:
  // Any number is read as a float, integers included; Op decides how the operand is replaced.
  void RegisterProcedures() override {
    Register(IsA<TSLNumber>, 0, [](TSLContext& context) {
      const double value = OperandAs<TSLNumber>(context, 0)->GetDouble();
      Op(context, value);
    });
  }
};

// An integer operand is replaced by a new real, so 9 sqrt gives 3.0, while a sole, unshared
// TSLDouble is overwritten in place. -0.0 is not below zero and passes.
void PushSqrt(TSLContext& context, double value) {
  if (value < 0) throw EError("Invalid floating point operation");
  ReplaceWithReal(context, 1, std::sqrt(value));
}

// Ceil and floor answer a 32-bit integer: the 64-bit truncation cut to its low 32 bits.
int64_t ToInt32(double value) { return static_cast<int32_t>(static_cast<uint32_t>(CheckedInt64(value))); }
// The result, with its range check, is computed before the pop. The low 32 bits are read as
// signed: 3000000000.5 floor gives 3000000000, which becomes -1294967296, and 2^32 becomes 0.
void PushCeil(TSLContext& context, double value) {
  const int64_t result = ToInt32(std::ceil(value));
  PopOperands(context, 1);
  PushInt(context, result);
}
void PushFloor(TSLContext& context, double value) {
  const int64_t result = ToInt32(std::floor(value));
  PopOperands(context, 1);
  PushInt(context, result);
}

class TSLSqrtProcedure final : public TSLFromFloat<PushSqrt> {
public:
  const char* ClassName() const override { return "TSLSqrtProcedure"; }
};
class TSLCeilProcedure final : public TSLFromFloat<PushCeil> {
public:
  const char* ClassName() const override { return "TSLCeilProcedure"; }
};
class TSLFloorProcedure final : public TSLFromFloat<PushFloor> {
public:
  const char* ClassName() const override { return "TSLFloorProcedure"; }
};

// Round and trunc: a real becomes a 64-bit integer, an integer stays as it is.
template <double (*Op)(double)>
class TSLToInteger : public TSLPolymorphProcedure {
protected:
  // A real is converted and range-checked before the pop. An integer matches the second entry,
  // whose empty handler leaves it on the stack untouched.
  void RegisterProcedures() override {
    Register(IsA<TSLDouble>, 0, [](TSLContext& context) {
      const int64_t result = CheckedInt64(Op(RealOperand(context, 0)));
      PopOperands(context, 1);
      PushInt(context, result);
    });
    Register(IsA<TSLLongint>, 0, [](TSLContext&) {});
  }
};

// nearbyint rounds in the current rounding mode. Under the default, round to nearest with ties to
// even, 2.5 gives 2 and 3.5 gives 4. trunc drops the fraction toward zero, so -2.7 gives -2.
double RoundEven(double value) { return std::nearbyint(value); }
double TruncZero(double value) { return std::trunc(value); }

class TSLRoundProcedure final : public TSLToInteger<RoundEven> {
public:
  const char* ClassName() const override { return "TSLRoundProcedure"; }
};
class TSLTruncProcedure final : public TSLToInteger<TruncZero> {
public:
  const char* ClassName() const override { return "TSLTruncProcedure"; }
};

// Operations on real operands only.
template <double (*Op)(double)>
void RealUnary(TSLContext& context) {
  // The result is computed, and any failure thrown, before ReplaceWithReal touches the stack.
  const double value = RealOperand(context, 0);
  ReplaceWithReal(context, 1, Op(value));
}

// The logarithms refuse zero and negative operands through Logarithm. Sine and cosine fail only on
// non-finite results, such as those of an infinite operand.
double Ln(double value) { return Logarithm(value, std::log); }
double Log2(double value) { return Logarithm(value, std::log2); }
double Log10(double value) { return Logarithm(value, std::log10); }
double Sin(double value) { return Finite(std::sin(value)); }
double Cos(double value) { return Finite(std::cos(value)); }

TOLVEK_SL_OPERATOR(Ln) { RealUnary<Ln>(context); }
TOLVEK_SL_OPERATOR(Log2) { RealUnary<Log2>(context); }
TOLVEK_SL_OPERATOR(Log10) { RealUnary<Log10>(context); }
TOLVEK_SL_OPERATOR(Sin) { RealUnary<Sin>(context); }
TOLVEK_SL_OPERATOR(Cos) { RealUnary<Cos>(context); }

// The lower operand is the base and the top the exponent, so 2 10 exp gives 1024.0. A zero base
// with a negative exponent fails as a division by zero. Other non-finite results, such as the NaN
// of a negative base with a fractional exponent, fail in Finite.
TOLVEK_SL_OPERATOR(Exp) {
  const double b = RealOperand(context, 0);
  const double a = RealOperand(context, 1);
  if (a == 0 && b < 0) throw EError("Floating point division by zero");
  ReplaceWithReal(context, 2, Finite(std::pow(a, b)));
}

// atan2 takes the lower operand as y and the top as x, so 1 0 atan gives pi/2 and the quadrant
// follows both signs; 0 0 atan gives 0.
TOLVEK_SL_OPERATOR(Atan) {
  const double b = RealOperand(context, 0);
  const double a = RealOperand(context, 1);
  ReplaceWithReal(context, 2, Finite(std::atan2(a, b)));
}

TOLVEK_SL_OPERATOR(Power) {
  // Both operands count with their low 32 bits; the product wraps at 64 bits as repeated
  // multiplication would, computed by squaring.
  int64_t exponent = static_cast<int32_t>(IntOperand(context, 0));
  // Example, 2 10 power, with exponent 10 as binary 1010. The clear low bit squares base to 4; the
  // next bit sets result to 4 and base to 16; base then becomes 256; the top bit gives 4 * 256 =
  // 1024. A zero or negative exponent skips the loop and answers 1.
  int64_t base = static_cast<int32_t>(IntOperand(context, 1));
  int64_t result = 1;
  while (exponent > 0) {
    if (exponent & 1) result = WrapMul(result, base);
    base = WrapMul(base, base);
    exponent >>= 1;
  }
  ReplaceWithInt(context, result);
}

// The answer is the logarithm of the top to the base of the lower operand: 2 8 logx gives 3.0. A
// base of 1 has logarithm 0, so Quotient fails: as invalid when the top is 1 too, otherwise as a
// division by zero. Everything is computed before the pop.
TOLVEK_SL_OPERATOR(Logx) {
  const double b = static_cast<int32_t>(IntOperand(context, 0));
  const double a = static_cast<int32_t>(IntOperand(context, 1));
  const double result = Quotient(Logarithm(b, std::log), Logarithm(a, std::log));
  PopOperands(context, 2);
  PushReal(context, result);
}

// And, or, xor: bitwise on integers, logical on booleans, dispatched on the lower operand.
template <int64_t (*IntOp)(int64_t, int64_t), bool (*BoolOp)(bool, bool)>
class TSLLogical : public TSLPolymorphProcedure {
protected:
  // The top must be of the same class as the lower operand, or its read fails before any pop: 6 3
  // and gives 2, and true false xor gives true.
  void RegisterProcedures() override {
    Register(IsA<TSLLongint>, 1, [](TSLContext& context) {
      const int64_t b = IntOperand(context, 0);
      ReplaceWithInt(context, IntOp(IntOperand(context, 1), b));
    });
    Register(IsA<TSLBoolean>, 1, [](TSLContext& context) {
      const bool b = BoolOperand(context, 0);
      const bool result = BoolOp(BoolOperand(context, 1), b);
      PopOperands(context, 2);
      PushBool(context, result);
    });
  }
};

int64_t IntAnd(int64_t a, int64_t b) { return a & b; }
int64_t IntOr(int64_t a, int64_t b) { return a | b; }
int64_t IntXor(int64_t a, int64_t b) { return a ^ b; }
bool BoolAnd(bool a, bool b) { return a && b; }
bool BoolOr(bool a, bool b) { return a || b; }
bool BoolXor(bool a, bool b) { return a != b; }

class TSLAndProcedure final : public TSLLogical<IntAnd, BoolAnd> {
public:
  const char* ClassName() const override { return "TSLAndProcedure"; }
};
class TSLOrProcedure final : public TSLLogical<IntOr, BoolOr> {
public:
  const char* ClassName() const override { return "TSLOrProcedure"; }
};
class TSLXorProcedure final : public TSLLogical<IntXor, BoolXor> {
public:
  const char* ClassName() const override { return "TSLXorProcedure"; }
};

class TSLNotProcedure final : public TSLPolymorphProcedure {
public:
  const char* ClassName() const override { return "TSLNotProcedure"; }

protected:
  // ~ is the bitwise complement: 0 not gives -1 and 5 not gives -6.
  void RegisterProcedures() override {
    Register(IsA<TSLLongint>, 0, [](TSLContext& context) {
      const int64_t value = IntOperand(context, 0);
      PopOperands(context, 1);
      PushInt(context, ~value);
    });
    Register(IsA<TSLBoolean>, 0, [](TSLContext& context) {
      const bool value = BoolOperand(context, 0);
      PopOperands(context, 1);
      PushBool(context, !value);
    });
  }
};

// Shift counts use their low 6 bits, as the processor's 64-bit shifts do.
TOLVEK_SL_OPERATOR(Shl) {
  const int64_t n = IntOperand(context, 0);
  const uint64_t value = static_cast<uint64_t>(IntOperand(context, 1));
  ReplaceWithInt(context, static_cast<int64_t>(value << (n & 63)));
}

TOLVEK_SL_OPERATOR(Shr) {
  const int64_t n = IntOperand(context, 0);
  const uint64_t value = static_cast<uint64_t>(IntOperand(context, 1));
  // The value is shifted as uint64_t, so shr fills with zeros: -1 1 shr gives INT64_MAX. The mask
  // maps 64 to 0, 65 to 1 and -1 to 63, which keeps the shift defined.
  ReplaceWithInt(context, static_cast<int64_t>(value >> (n & 63)));
}

// ---- Comparison -----------------------------------------------------------------------------

bool Equal(TSLObject* a, TSLObject* b) {
  // Null equals only null. Otherwise the top operand's IsEqual decides, with the lower operand as
  // its argument.
  if (!a || !b) return a == b;
  return b->IsEqual(a);
}

TOLVEK_SL_PLAIN_OPERATOR(Eq) {
  const bool result = Equal(AnyOperand(context, 1), AnyOperand(context, 0));
  PopOperands(context, 2);
  PushBool(context, result);
}

TOLVEK_SL_PLAIN_OPERATOR(Ne) {
  const bool result = !Equal(AnyOperand(context, 1), AnyOperand(context, 0));
  PopOperands(context, 2);
  PushBool(context, result);
}

// The case of two integers, the common one, without the virtual comparison; integers compare
// as floats, as in the general case.
template <bool (*Holds)(double, double)>
bool CompareIntegers(TSLContext& context) {
  // Both values are read and the result computed before the two drops, then the boolean is pushed.
  // Anything other than two exact integers returns false and takes the general path.
  TSLValueStack& operands = context.Operands();
  TSLLongint* below;
  TSLLongint* top;
  if (!TopTwoIntegers(operands, below, top)) return false;
  const bool result = Holds(static_cast<double>(below->TSLLongint::GetInt64()),
                            static_cast<double>(top->TSLLongint::GetInt64()));
  operands.DropExact<TSLLongint>();
  operands.DropExact<TSLLongint>();
  PushBool(context, result);
  return true;
}

// Each comparison class uses one operator three times: in the integer fast path and CompareNumbers
// through Holds, and in CompareStrings on string views, which compare byte by byte.
#define TOLVEK_SL_COMPARE(Name, op)                                                     \
  class TSL##Name##Procedure final : public TSLCompare {                                \
  public:                                                                               \
    const char* ClassName() const override { return "TSL" #Name "Procedure"; }          \
    static bool Holds(double a, double b) { return a op b; }                            \
    void Execute(TSLContext& context) override {                                        \
      if (!CompareIntegers<Holds>(context)) TSLCompare::Execute(context);               \
    }                                                                                   \
    bool CompareNumbers(double a, double b) override { return Holds(a, b); }            \
    bool CompareStrings(std::string_view a, std::string_view b) override { return a op b; } \
  };

TOLVEK_SL_COMPARE(Lt, <)
TOLVEK_SL_COMPARE(Le, <=)
TOLVEK_SL_COMPARE(Gt, >)
TOLVEK_SL_COMPARE(Ge, >=)

const TSLOperatorEntry kArithmeticOperators[] = {
    TOLVEK_SL_ENTRY("add", Add),     TOLVEK_SL_ENTRY("sub", Sub),
    TOLVEK_SL_ENTRY("mul", Mul),     TOLVEK_SL_ENTRY("div", Div),
    TOLVEK_SL_ENTRY("idiv", Idiv),   TOLVEK_SL_ENTRY("mod", Mod),
    TOLVEK_SL_ENTRY("neg", Neg),     TOLVEK_SL_ENTRY("abs", Abs),
    TOLVEK_SL_ENTRY("sqrt", Sqrt),   TOLVEK_SL_ENTRY("exp", Exp),
    TOLVEK_SL_ENTRY("power", Power), TOLVEK_SL_ENTRY("ln", Ln),
    TOLVEK_SL_ENTRY("log2", Log2),   TOLVEK_SL_ENTRY("log10", Log10),
    TOLVEK_SL_ENTRY("logx", Logx),   TOLVEK_SL_ENTRY("sin", Sin),
    TOLVEK_SL_ENTRY("cos", Cos),     TOLVEK_SL_ENTRY("atan", Atan),
    TOLVEK_SL_ENTRY("ceil", Ceil),   TOLVEK_SL_ENTRY("floor", Floor),
    TOLVEK_SL_ENTRY("round", Round), TOLVEK_SL_ENTRY("trunc", Trunc),
    TOLVEK_SL_ENTRY("and", And),     TOLVEK_SL_ENTRY("or", Or),
    TOLVEK_SL_ENTRY("xor", Xor),     TOLVEK_SL_ENTRY("not", Not),
    TOLVEK_SL_ENTRY("shl", Shl),     TOLVEK_SL_ENTRY("shr", Shr),
    TOLVEK_SL_ENTRY("eq", Eq),       TOLVEK_SL_ENTRY("ne", Ne),
    TOLVEK_SL_ENTRY("lt", Lt),       TOLVEK_SL_ENTRY("le", Le),
    TOLVEK_SL_ENTRY("gt", Gt),       TOLVEK_SL_ENTRY("ge", Ge),
};

}  // namespace

// The span views a table with static storage, so it stays valid after the call.
std::span<const TSLOperatorEntry> ArithmeticOperators() { return kArithmeticOperators; }

}  // namespace tolvek
