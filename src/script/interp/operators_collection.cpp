// Built-in operations on collections (arrays, dictionaries, records) and on dictionaries,
// names and name spaces.
#include "platform/text_format.h"
#include "script/interp/internal_procedure.h"
#include "script/sl_record.h"

namespace tolvek {

namespace {

// A count operand: a non-negative integer that fits an index.
int32_t CountOperand(TSLContext& context, int32_t depth) {
  // IntOperand reads from the top of the stack, where depth 0 is the top. A negative count, or one
  // above INT32_MAX, throws before any operand is popped; for example -1 gives "invalid count -1".
  const int64_t count = IntOperand(context, depth);
  if (count < 0 || count > INT32_MAX) throw EError(StrFormat("invalid count %d", count));
  return static_cast<int32_t>(count);
}

// An index operand, cut to 32 bits the way collections take it; out-of-range values fail in
// the collection with its own message.
int32_t IndexOperand(TSLContext& context, int32_t depth) {
  const int64_t index = IntOperand(context, depth);
  // Mapping an out-of-range value to -1 keeps a value such as 4294967296 from being cut to 0. The
  // value 0 would be a valid index; -1 is handed on to the collection instead.
  if (index < INT32_MIN || index > INT32_MAX) return -1;
  return static_cast<int32_t>(index);
}

TOLVEK_SL_OPERATOR(Carr) {
  const int32_t n = CountOperand(context, 0);
  if (n > 0) AnyOperand(context, n);  // fails on too few operands before anything changes
  TRef<TSLArray> array = MakeRef<TSLArray>();
  array->Reserve(n);
  // Reading goes from depth n up to depth 1, so the first value pushed becomes element 0. With n =
  // 3, depths 3, 2 and 1 land at indices 0, 1 and 2, and depth 0 is the count itself.
  for (int32_t i = n; i >= 1; --i) array->Append(AnyOperand(context, i));
  // Removes the n values and the count under the new array.
  PopOperands(context, n + 1);
  context.Operands().PushValue(array.Get());
}

TOLVEK_SL_OPERATOR(Cdict) {
  const int32_t n = CountOperand(context, 0);
  // The bound keeps 2 * n and 2 * n + 1 inside int32_t. For example, n = 1,500,000,000 would make
  // 2 * n pass INT32_MAX.
  if (n > INT32_MAX / 2) throw EError(StrFormat("invalid count %d", n));
  TRef<TSLDictionary> dictionary = MakeRef<TSLDictionary>();
  // Each pair has its identifier at depth i and its value at depth i - 1. Starting at 2 * n walks
  // from the first pair pushed up to the last one, so the pairs reach AddObject in push order.
  for (int32_t i = 2 * n; i >= 2; i -= 2)
    dictionary->AddObject(OperandAs<TSLIdent>(context, i)->GetName(), AnyOperand(context, i - 1));
  PopOperands(context, 2 * n + 1);
  context.Operands().PushValue(dictionary.Get());
}

TOLVEK_SL_OPERATOR(Dict) {
  // Only checks the count operand, which throws when it is negative, before dropping it; the
  // dictionary pushed starts empty.
  CountOperand(context, 0);
  context.Operands().Drop();
  context.Operands().PushValue(NewObj<TSLDictionary>());
}

TOLVEK_SL_OPERATOR(Crec) {
  // The type dictionary is on top, the count is under it, and the name/value pairs lie below both.
  // For k = 0 the name sits at depth 3 and the value at depth 2.
  auto* type = OperandAs<TSLDictionary>(context, 0);
  const int32_t n = CountOperand(context, 1);
  // Uses the same overflow bound as Cdict, here for the pop of 2 * n + 2 operands.
  if (n > INT32_MAX / 2) throw EError(StrFormat("invalid count %d", n));
  TRef<TSLRecord> record = MakeRef<TSLRecord>(type);
  // Pairs are taken from the top of the stack down.
  for (int32_t k = 0; k < n; ++k)
    record->SetObjWithName(NameOperand(context, 3 + 2 * k), AnyOperand(context, 2 + 2 * k));
  // Removes the n pairs, the count and the type dictionary.
  PopOperands(context, 2 * n + 2);
  context.Operands().PushValue(record.Get());
}

TOLVEK_SL_PLAIN_OPERATOR(Count) {
  // Works for any collection kind; the count is read before the collection is dropped.
  const int32_t count = OperandAs<TSLCollection>(context, 0)->GetCount();
  context.Operands().Drop();
  PushInt(context, count);
}

// The collection operand when it is exactly a TSLArray (the common case, checked without a
// walk of the class tree), else null.
TSLArray* PlainArray(TSLContext& context, int32_t depth) {
  TSLObject* value = AnyOperand(context, depth);
  // A null operand also gives null. Comparing the addresses of the type_info objects excludes any
  // subclass of TSLArray.
  return value && &typeid(*value) == &typeid(TSLArray) ? static_cast<TSLArray*>(value) : nullptr;
}

TOLVEK_SL_PLAIN_OPERATOR(Get) {
  TSLCollection* collection = PlainArray(context, 1);
  // The fast exact-type test runs first; only other operands go through the general typed lookup.
  if (!collection) collection = OperandAs<TSLCollection>(context, 1);
  TSLObject* value;
  // Named collections other than a plain array are read by name. Plain arrays and unnamed
  // collections are read by integer index.
  if (&typeid(*collection) != &typeid(TSLArray) && dynamic_cast<TSLNamedCollection*>(collection))
    value = static_cast<TSLNamedCollection*>(collection)->GetObjWithName(NameOperand(context, 0));
  else
    value = collection->GetObjAtIndex(IndexOperand(context, 0));
  // Holds the result so that it outlives popping the collection, which may be its only other
  // holder.
  TRef<TSLObject> result(value);
  PopOperands(context, 2);
  context.Operands().PushValue(result.Get());
}

TOLVEK_SL_PLAIN_OPERATOR(Put) {
  // The value replaced may be the last reference to this operation.
  TRef<TSLObject> hold(this);
  TSLValueStack& operands = context.Operands();
  // TopUnchecked does no bounds check, so the fast path needs at least three operands on the
  // stack.
  if (operands.Count() >= 3) {
    // A plain array and an integer index, the usual case, without the general checks.
    TSLObject* array = operands.TopUnchecked(2);
    TSLObject* index = operands.TopUnchecked(1);
    if (array && index && &typeid(*array) == &typeid(TSLArray) &&
        &typeid(*index) == &typeid(TSLLongint)) {
      // The qualified calls skip virtual dispatch; the typeid checks above have already fixed the
      // exact types.
      const int64_t position = static_cast<TSLLongint*>(index)->TSLLongint::GetInt64();
      static_cast<TSLArray*>(array)->TSLArray::SetObjAtIndex(
          position < INT32_MIN || position > INT32_MAX ? -1 : static_cast<int32_t>(position),
          operands.TopUnchecked(0));
      // The three drops remove the value, the index and the array.
      operands.DropUnchecked();
      operands.DropUnchecked();
      operands.DropUnchecked();
      return;
    }
  }
  // In the general path the value is at depth 0, the key or index at depth 1, and the collection
  // at depth 2.
  TSLObject* value = AnyOperand(context, 0);
  if (TSLArray* array = PlainArray(context, 2)) {
    array->SetObjAtIndex(IndexOperand(context, 1), value);
    PopOperands(context, 3);
    return;
  }
  auto* collection = OperandAs<TSLCollection>(context, 2);
  // The dictionary test runs first, so dictionaries take AddObject even where they would also
  // match the named-collection test. Other named collections use SetObjWithName, and the rest use
  // an integer index.
  if (auto* dictionary = dynamic_cast<TSLDictionary*>(collection))
    dictionary->AddObject(NameOperand(context, 1), value);
  else if (auto* named = dynamic_cast<TSLNamedCollection*>(collection))
    named->SetObjWithName(NameOperand(context, 1), value);
  else
    collection->SetObjAtIndex(IndexOperand(context, 1), value);
  PopOperands(context, 3);
}

TOLVEK_SL_OPERATOR(Puts) {
  TSLObject* value = AnyOperand(context, 0);
  const std::string& name = NameOperand(context, 1);
  auto* dictionary = OperandAs<TSLDictionary>(context, 2);
  // Replaces an existing entry in place; only when no entry was replaced does it set a new one.
  if (!dictionary->ReplaceObject(name, value)) dictionary->SetObjWithName(name, value);
  PopOperands(context, 3);
}

TOLVEK_SL_OPERATOR(Del) {
  auto* collection = OperandAs<TSLCollection>(context, 1);
  // Dictionaries delete by name through the checked removal; every other collection deletes by
  // index.
  if (auto* dictionary = dynamic_cast<TSLDictionary*>(collection))
    dictionary->RemoveObjectChecked(NameOperand(context, 0));
  else
    collection->DelObjAtIndex(IndexOperand(context, 0));
  PopOperands(context, 2);
}

TOLVEK_SL_OPERATOR(Undef) {
  const std::string& name = NameOperand(context, 0);
  auto* dictionary = OperandAs<TSLDictionary>(context, 1);
  // An absent name is not an error here; the Known check means RemoveObject is called only for
  // names that are present.
  if (dictionary->Known(name)) dictionary->RemoveObject(name);
  PopOperands(context, 2);
}

TOLVEK_SL_OPERATOR(Known) {
  // Accepts any named collection, not only dictionaries.
  const bool known = OperandAs<TSLNamedCollection>(context, 1)->Known(NameOperand(context, 0));
  PopOperands(context, 2);
  PushBool(context, known);
}

TOLVEK_SL_OPERATOR(Ins) {
  TSLObject* value = AnyOperand(context, 0);
  const int32_t index = IndexOperand(context, 1);
  // The operands stay on the stack until the insertion returns, so a failing insert leaves them in
  // place.
  OperandAs<TSLCollection>(context, 2)->InsObjAtIndex(index, value);
  PopOperands(context, 3);
}

TOLVEK_SL_OPERATOR(Getsubarr) {
  const int32_t n = CountOperand(context, 0);
  const int32_t start = IndexOperand(context, 1);
  auto* source = OperandAs<TSLCollection>(context, 2);
  TRef<TSLArray> array = MakeRef<TSLArray>();
  // Each element goes through GetObjAtIndex, so an index outside the source fails there. For
  // example, start 2 and n 3 copy indices 2, 3 and 4, and n = 0 yields an empty array.
  for (int32_t k = 0; k < n; ++k) array->Append(source->GetObjAtIndex(start + k));
  PopOperands(context, 3);
  context.Operands().PushValue(array.Get());
}

TOLVEK_SL_OPERATOR(Putsubarr) {
  auto* source = OperandAs<TSLCollection>(context, 0);
  const int32_t start = IndexOperand(context, 1);
  auto* target = OperandAs<TSLCollection>(context, 2);
  TRef<TSLCollection> from(source);
  // Source element k goes to target index start + k. A source of three elements with start 5 fills
  // target indices 5, 6 and 7.
  for (int32_t k = 0; k < from->GetCount(); ++k)
    target->SetObjAtIndex(start + k, from->GetObjAtIndex(k));
  PopOperands(context, 2);
}

TOLVEK_SL_OPERATOR(Getident) {
  // The name is copied into a string before the composite is dropped, so it stays valid.
  std::string name = OperandAs<TSLComposite>(context, 0)->GetName();
  context.Operands().Drop();
  PushIdent(context, name);
}

TOLVEK_SL_OPERATOR(Getrectype) {
  // The type name is copied for the same reason as in Getident.
  std::string name = OperandAs<TSLRecord>(context, 0)->GetTypeName();
  context.Operands().Drop();
  PushIdent(context, name);
}

// ---- Dictionaries, names and name spaces -----------------------------------------------------

TOLVEK_SL_OPERATOR(Def) {
  TSLObject* value = AnyOperand(context, 0);
  // The name is copied, not referenced, because the error message below uses it after the operands
  // are popped.
  const std::string name = NameOperand(context, 1);
  // On failure both operands are popped before the script error is raised.
  if (!context.DefineName(name, value)) {
    PopOperands(context, 2);
    ScriptError(context, StrFormat("namespace '%s' not found", name));
    return;
  }
  PopOperands(context, 2);
}

TOLVEK_SL_OPERATOR(Begin) {
  // The dictionary goes onto the dictionary stack before its operand is dropped.
  context.BeginDict(OperandAs<TSLDictionary>(context, 0));
  context.Operands().Drop();
}

TOLVEK_SL_OPERATOR(End) {
  // The first kPermanentDicts dictionaries cannot be ended; the attempt raises a script error and
  // leaves the stack as it is.
  if (context.Dicts().Count() <= TSLContext::kPermanentDicts) {
    ScriptError(context, "tried to delete global dictionary");
    return;
  }
  context.EndDict();
}

TOLVEK_SL_OPERATOR(Currentdict) { context.Operands().PushValue(context.CurrentDict()); }

TOLVEK_SL_OPERATOR(Gknown) {
  // A name is known if it resolves anywhere through the context's lookup; only the result being
  // non-null matters.
  const bool known = context.Resolve(OperandAs<TSLIdent>(context, 0)->GetName()) != nullptr;
  context.Operands().Drop();
  PushBool(context, known);
}

TOLVEK_SL_OPERATOR(Nknown) {
  const bool known = context.GetNamespaces().Known(StrOperand(context, 0));
  context.Operands().Drop();
  PushBool(context, known);
}

TOLVEK_SL_OPERATOR(Cnamespace) {
  const std::string name = StrOperand(context, 0);
  // A new empty dictionary is registered under the string, and the reference holds it during
  // AddNamespace.
  TRef<TSLDictionary> space = MakeRef<TSLDictionary>();
  context.AddNamespace(name, space.Get());
  context.Operands().Drop();
}

// Maps script names to operators. The table is reached only through the span accessors at the end
// of the file.
const TSLOperatorEntry kCollectionOperators[] = {
    TOLVEK_SL_ENTRY("carr", Carr),
    TOLVEK_SL_ENTRY("cdict", Cdict),
    TOLVEK_SL_ENTRY("dict", Dict),
    TOLVEK_SL_ENTRY("crec", Crec),
    TOLVEK_SL_ENTRY("count", Count),
    TOLVEK_SL_ENTRY("get", Get),
    TOLVEK_SL_ENTRY("put", Put),
    TOLVEK_SL_ENTRY("puts", Puts),
    TOLVEK_SL_ENTRY("del", Del),
    TOLVEK_SL_ENTRY("undef", Undef),
    TOLVEK_SL_ENTRY("known", Known),
    TOLVEK_SL_ENTRY("ins", Ins),
    TOLVEK_SL_ENTRY("getsubarr", Getsubarr),
    TOLVEK_SL_ENTRY("putsubarr", Putsubarr),
    TOLVEK_SL_ENTRY("getident", Getident),
    TOLVEK_SL_ENTRY("getrectype", Getrectype),
};

const TSLOperatorEntry kDictionaryOperators[] = {
    TOLVEK_SL_ENTRY("def", Def),
    TOLVEK_SL_ENTRY("begin", Begin),
    TOLVEK_SL_ENTRY("end", End),
    TOLVEK_SL_ENTRY("currentdict", Currentdict),
    TOLVEK_SL_ENTRY("gknown", Gknown),
    TOLVEK_SL_ENTRY("nknown", Nknown),
    TOLVEK_SL_ENTRY("cnamespace", Cnamespace),
};

}  // namespace

std::span<const TSLOperatorEntry> CollectionOperators() { return kCollectionOperators; }
std::span<const TSLOperatorEntry> DictionaryOperators() { return kDictionaryOperators; }

}  // namespace tolvek
