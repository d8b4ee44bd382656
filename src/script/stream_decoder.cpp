// The decoder: tokens to a value graph.
#include "script/stream_decoder.h"

#include <iterator>
#include <typeinfo>
#include <unordered_set>

#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_array.h"
#include "script/sl_record.h"
#include "script/sl_scanners.h"

namespace tolvek {

// The children of the innermost open composite: the top `count` entries of the object stack.
class TSLStreamDecoder::TChildren : public TSLCompData {
public:
  // Points into the object stack without taking references, so it is only valid until
  // CloseComposite shrinks that stack.
  TChildren(TSLObject* const* first, int32_t count) : first_(first), count_(count) {}
  int32_t GetCount() const override { return count_; }
  TSLObject* GetNextObj() override {
    // GetNextObj walks the children in stack order with its own cursor; asking for more than
    // GetCount children fails instead of reading past the composite's entries.
    if (next_ >= count_) throw EError("Internal error: no more objects on stack");
    return first_[next_++];
  }
  TSLObject* GetObjAt(int32_t index) override {
    if (index < 0 || index >= count_)
      throw EError(StrFormat("Internal error: index (%d) is out of bounds (%d)", index, count_));
    return first_[index];
  }

private:
  TSLObject* const* first_;
  int32_t count_;
  int32_t next_ = 0;
};

// -1 marks a byte that no scanner can start. The default fill of zero would instead send every
// byte to scanner 0.
TSLStreamDecoder::TSLStreamDecoder() { firstScanner_.fill(-1); }

TSLStreamDecoder::~TSLStreamDecoder() {
  // Reset releases what a failed or unfinished decode left on the stack; then each pooled name
  // gives up the one reference it holds.
  Reset();
  for (TSLIdent* ident : spareIdents_) ident->Release();
}

namespace {
// Caps the name pool, so a text with very many keys cannot grow it without bound.
constexpr size_t kMaxSpareIdents = 4096;
}  // namespace

void TSLStreamDecoder::SetIdentValue(TSLToken& token, std::string_view name, bool executable) {
  // An empty pool falls back to a new name, which SetValue retains.
  if (spareIdents_.empty()) {
    SetValue(token, NewObj<TSLIdent>(name, executable));
    return;
  }
  // A pooled name already holds one reference, and that reference moves to the token unchanged.
  // Its old debug position is cleared so that it cannot stick to the new token.
  TSLIdent* ident = spareIdents_.back();
  spareIdents_.pop_back();
  ident->SetName(name);
  ident->SetExecutable(executable);
  ident->SetDbgInfo(nullptr);
  token.Kind = TSLToken::tkValue;
  token.Value = ident;
}

void TSLStreamDecoder::RegisterStandardSyntax() {
  // The order matters: AddScanner sets commonTokens_ only when these eight come first, in this
  // order.
  AddScanner(NewObj<TSLWhitespaceScanner>());
  AddScanner(NewObj<TSLNumberScanner>());
  AddScanner(NewObj<TSLStringScanner>());
  AddScanner(NewObj<TSLIdentScanner>());
  AddScanner(NewObj<TSLCompositeScanner>());
  AddScanner(NewObj<TSLBooleanScanner>());
  AddScanner(NewObj<TSLPointerScanner>());
  AddScanner(NewObj<TSLCommentScanner>());
  // The temporary TRef holds the prototype for the duration of the call; RegisterComposite takes
  // its own reference.
  RegisterComposite('A', TRef<TSLComposite>(NewObj<TSLArray>()).Get());
  RegisterComposite('B', TRef<TSLComposite>(NewObj<TSLBlock>()).Get());
  RegisterComposite('P', TRef<TSLComposite>(NewObj<TSLProcedure>()).Get());
  RegisterComposite('D', TRef<TSLComposite>(NewObj<TSLDictionary>()).Get());
  RegisterComposite('S', TRef<TSLComposite>(NewObj<TSLStack>()).Get());
  RegisterComposite('R', TRef<TSLComposite>(NewObj<TSLRecord>()).Get());
}

void TSLStreamDecoder::AddScanner(TSLScanner* scanner) {
  // Taking the reference first means the scanner is held even if push_back throws.
  TRef<TSLScanner> held(scanner);
  const auto index = static_cast<int16_t>(scanners_.size());
  scanners_.push_back(held);
  // Only bytes that no earlier scanner claimed are assigned, so firstScanner_ keeps the earliest
  // registered scanner for each byte. skipInline_ is set for a byte only when that earliest
  // scanner is the standard whitespace one.
  for (int c = 0; c < 256; ++c)
    if (firstScanner_[c] < 0 && scanner->CanStart(static_cast<uint8_t>(c))) {
      firstScanner_[c] = index;
      // The standard scanner's work on blanks can be done in the loop.
      skipInline_[c] = typeid(*scanner) == typeid(TSLWhitespaceScanner);
    }
  // Later scanners see only bytes that none of these takes, and these take every token they
  // start (or fail on it), so any scanners may follow.
  static const std::type_info* const kStandard[] = {
      &typeid(TSLWhitespaceScanner), &typeid(TSLNumberScanner),    &typeid(TSLStringScanner),
      &typeid(TSLIdentScanner),      &typeid(TSLCompositeScanner), &typeid(TSLBooleanScanner),
      &typeid(TSLPointerScanner),    &typeid(TSLCommentScanner)};
  // The check runs only when the eighth scanner is added. A ninth or later scanner leaves
  // commonTokens_ as it was, so it stays true as long as the first eight are the standard ones.
  if (scanners_.size() == std::size(kStandard)) {
    commonTokens_ = true;
    for (size_t i = 0; i < scanners_.size(); ++i) {
      const TSLScanner& registered = *scanners_[i];
      if (typeid(registered) != *kStandard[i]) commonTokens_ = false;
    }
  }
}

void TSLStreamDecoder::RegisterComposite(char typeLetter, TSLComposite* prototype) {
  TRef<TSLComposite> held(prototype);
  const std::string letter(1, typeLetter);
  // The range is checked before indexing, because the slot is the letter's offset: 'D' goes to
  // slot 3.
  if (typeLetter < 'A' || typeLetter > 'Z')
    throw EError(StrFormat("Internal error: illegal composite type '%s'", letter));
  TRef<TSLComposite>& slot = composites_[static_cast<size_t>(typeLetter - 'A')];
  if (slot)
    throw EError(StrFormat("Internal error: composite of type '%s' is already registered", letter));
  slot = held;
}

std::string TSLStreamDecoder::SourceName(uint16_t id) const {
  // A missing lookup, ID 0, or an ID with no registered name all yield "string".
  std::string name = sourceNames_ && id != 0 ? sourceNames_->SourceName(id) : std::string();
  if (name.empty()) return "string";
  // Only the file-name part: sources are registered with their full names.
  const size_t slash = name.find_last_of("\\/");
  // For example, "dir/sub\a.stx" becomes "a.stx".
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Must not throw, because it runs on error paths and in the destructor; a failing Release is
// swallowed. named_ is only cleared, so the dictionary is reused on the next call.
void TSLStreamDecoder::Reset() noexcept {
  for (TSLObject* obj : objects_)
    if (obj) {
      try {
        obj->Release();
      } catch (...) {
      }
    }
  objects_.clear();
  isComposite_.clear();
  dropped_ = false;
  open_.clear();
  references_.clear();
  if (named_) named_->Clear();
}

namespace {

// Empties a composite the decoder made and hands to nobody, which breaks the cycles through it.
void EmptyComposite(TSLComposite* composite, TRef<TSLRecord>& empty) noexcept {
  try {
    if (auto* record = dynamic_cast<TSLRecord*>(composite)) {
      // One empty record is made lazily and shared by every record emptied in the same pass.
      if (!empty) empty = MakeRef<TSLRecord>();
      record->AssignObject(empty.Get());
    } else if (auto* collection = dynamic_cast<TSLCollection*>(composite)) {
      collection->Clear();
    }
  } catch (...) {
  }
}

}  // namespace

void TSLStreamDecoder::EmptyDecodedComposites() noexcept {
  // Everything in the list was made by the failed call and is handed to nobody, so emptying it
  // is safe; it frees composites that refer to themselves, which releasing alone cannot.
  TRef<TSLRecord> empty;
  // Called before Reset, while references_ still holds each composite, so emptying cannot free a
  // composite that is still being walked.
  for (TRef<TSLComposite>& composite : references_)
    if (composite) EmptyComposite(composite.Get(), empty);
}

void TSLStreamDecoder::EmptyUnreachedComposites(TSLObject* result) noexcept {
  try {
    // Iterative depth-first walk. The reached set stops it from looping on cycles, and
    // non-composite values (including a null result) fail the cast and are skipped.
    std::unordered_set<TSLObject*> reached;
    std::vector<TSLObject*> todo{result};
    while (!todo.empty()) {
      auto* composite = dynamic_cast<TSLComposite*>(todo.back());
      todo.pop_back();
      if (!composite || !reached.insert(composite).second) continue;
      if (auto* record = dynamic_cast<TSLRecord*>(composite)) {
        // A record reaches whatever its type and its values reach.
        todo.push_back(record->GetType());
        todo.push_back(record->GetValues());
      } else if (auto* collection = dynamic_cast<TSLCollection*>(composite)) {
        for (int32_t i = 0; i < collection->GetCount(); ++i)
          todo.push_back(collection->GetObjAtIndex(i));
      }
    }
    TRef<TSLRecord> empty;
    for (TRef<TSLComposite>& composite : references_)
      if (composite && !reached.count(composite.Get())) EmptyComposite(composite.Get(), empty);
  } catch (...) {
    // Out of memory while walking: what is left is a leak, never a freed value still in use.
  }
}

void TSLStreamDecoder::PushChild(TSLObject* value) {
  // Unlike value tokens, which bring their own reference, a composite is also held by references_
  // (and possibly named_), so the stack entry takes an extra reference of its own.
  objects_.push_back(value);
  isComposite_.push_back(1);
  if (value) value->Retain();
  if (!open_.empty()) ++open_.back().ChildCount;
}

void TSLStreamDecoder::CloseComposite() {
  const TOpen top = open_.back();
  // With 7 entries and a ChildCount of 3, first is 4: entries 4 to 6 are the children, and entry 3
  // is the composite itself.
  const size_t first = objects_.size() - static_cast<size_t>(top.ChildCount);
  TChildren children(objects_.data() + first, top.ChildCount);
  // Records each composite child's count before initialisation. A count that has not grown
  // afterwards means the parent kept no reference to that child.
  childCounts_.clear();
  for (size_t i = first; i < objects_.size(); ++i)
    if (isComposite_[i] && objects_[i]) childCounts_.emplace_back(objects_[i], objects_[i]->GetCount());
  // Dictionaries, the most common composite, read the stack directly.
  if (typeid(*top.Composite) == typeid(TSLDictionary))
    static_cast<TSLDictionary*>(top.Composite)->InitFromChildren(objects_.data() + first,
                                                                 top.ChildCount);
  else
    top.Composite->InitFromCompData(children);
  // A composite keeps every child or fails; one that silently leaves a composite child out
  // (a class of a plug-in, say) must not leave a cycle behind.
  for (const auto& [child, count] : childCounts_)
    if (child->GetCount() <= count) dropped_ = true;
  // Children are released from the top down. A name whose only holder is the stack goes to the
  // pool instead of being freed.
  for (size_t i = objects_.size(); i-- > first;) {
    TSLObject* child = objects_[i];
    if (!child) continue;
    if (child->GetCount() == 1 && spareIdents_.size() < kMaxSpareIdents &&
        typeid(*child) == typeid(TSLIdent)) {
      spareIdents_.push_back(static_cast<TSLIdent*>(child));  // nothing else holds it
      continue;
    }
    child->Release();
  }
  // Shrinking to first leaves the closed composite on the stack, as a child of its parent or as
  // the root.
  objects_.resize(first);
  isComposite_.resize(first);
  open_.pop_back();
}

void TSLStreamDecoder::HandleToken(TSLToken& token, int32_t tokPos, int32_t tokLine,
                                   int32_t tokLength) {
  switch (token.Kind) {
    case TSLToken::tkValue: {
      TSLObject* value = token.Value;
      // The token's length is the span of the value's debug position.
      if (withDebugInfo_)
        value->SetDbgInfo(std::make_unique<TElmDbgInfo>(tokPos, tokLength, tokLine, storageID_));
      // The token's reference moves to the object stack.
      objects_.push_back(value);
      isComposite_.push_back(0);
      token.Value = nullptr;
      if (!open_.empty()) ++open_.back().ChildCount;
      break;
    }
    case TSLToken::tkOpener: {
      // The letter comes from the composite scanner, which is relied on to give 'A' to 'Z'; a
      // letter with no registered class fails.
      const TRef<TSLComposite>& prototype = composites_[static_cast<size_t>(token.TypeChar - 'A')];
      if (!prototype)
        throw EError(StrFormat("unknown composite type '%s'", std::string(1, token.TypeChar)));
      TRef<TSLComposite> composite(prototype->CreateEmpty());
      if (!token.Name.empty()) composite->SetName(token.Name);
      if (withDebugInfo_)
        composite->SetDbgInfo(std::make_unique<TElmDbgInfo>(tokPos, 2, tokLine, storageID_));
      if (!token.Name.empty()) {
        // Named composites are recorded so that a later "@name" pointer can refer to them.
        if (!named_) named_ = MakeRef<TSLDictionary>();
        named_->AddObject(token.Name, composite.Get());
      }
      PushChild(composite.Get());
      // Indices match opening order from 1, because DecodeObject reserves entry 0.
      references_.push_back(composite);
      open_.push_back(TOpen{composite.Get(), 0});
      break;
    }
    case TSLToken::tkCloser:
      if (open_.empty()) throw EError("composite not opened");
      CloseComposite();
      break;
    case TSLToken::tkPointerIndex:
      // Index 0 passes the check and pushes the null entry reserved at index 0.
      if (token.Index < 0 || token.Index >= static_cast<int64_t>(references_.size()))
        throw EError(StrFormat("pointer index (%d) is out of bounds (%d)", token.Index,
                               references_.size()));
      PushChild(references_[static_cast<size_t>(token.Index)].Get());
      break;
    case TSLToken::tkPointerName:
      if (!named_ || !named_->Known(token.Name))
        throw EError(StrFormat("no composite object named '%s' found", token.Name));
      PushChild(named_->GetObjWithName(token.Name));
      break;
    case TSLToken::tkNone:
      break;
  }
}

TRef<TSLObject> TSLStreamDecoder::DecodeObject(TSLLookaheadStream& input, bool withDebugInfo) {
  Reset();
  // This entry makes the first composite index 1.
  references_.emplace_back(nullptr);
  withDebugInfo_ = withDebugInfo;
  storageID_ = input.GetStream() ? input.GetStream()->GetStorageID() : 0;
  const int32_t scannerCount = static_cast<int32_t>(scanners_.size());
  TRef<TSLObject> result;
  try {
    bool done = false;
    // Stops as soon as one root is complete (no composite open and exactly one stack entry), so
    // whatever follows the root in the input stays unread.
    while (!done && !input.Eof()) {
      std::string_view window = input.Peek();
      uint8_t c;
      if (!window.empty()) {
        c = static_cast<uint8_t>(window[0]);
        if (skipInline_[c]) {
          size_t n = 0;
          bool lineEnd = false;
          // Line ends are noted so that the counting advance, which tracks lines, is used only
          // when it is needed.
          for (; n < window.size() && skipInline_[static_cast<uint8_t>(window[n])]; ++n)
            lineEnd = lineEnd || window[n] == '\r' || window[n] == '\n';
          if (lineEnd)
            input.AdvanceCounting(n);
          else
            input.Advance(n);
          continue;
        }
        if (commonTokens_) {
          // A run of common tokens and the blanks between them up to a line end or anything
          // else, taken from the window without going back to the input for every byte.
          const char* p = window.data();
          const char* const end = p + window.size();
          // Values are pushed without moving the input past them one by one: it is moved past
          // them before anything that may read its position, and when anything fails.
          const char* taken = p;
          try {
            for (;;) {
              while (p < end && (*p == ' ' || *p == '\t' || *p == 0 || *p == 8)) ++p;
              if (p >= end) break;
              int32_t tokPos = 0;
              int32_t tokLine = 0;
              // With debug positions, the input is first moved to the token's start so that its
              // position and line are exact.
              if (withDebugInfo_) {
                input.Advance(static_cast<size_t>(p - taken));
                taken = p;
                tokPos = static_cast<int32_t>(input.GetPosition());
                tokLine = input.GetLine();
              }
              token_.Value = nullptr;
              const size_t length = ScanCommonToken(
                  *this, std::string_view(p, static_cast<size_t>(end - p)), token_);
              if (length == 0) break;
              p += length;
              // This repeats HandleToken's value case without debug information, and `taken`
              // records how far the input lags behind.
              if (token_.Kind == TSLToken::tkValue && !withDebugInfo_) {
                // The token's reference moves to the object stack.
                objects_.push_back(token_.Value);
                isComposite_.push_back(0);
                token_.Value = nullptr;
                if (!open_.empty()) ++open_.back().ChildCount;
              } else {
                input.Advance(static_cast<size_t>(p - taken));
                taken = p;
                HandleToken(token_, tokPos, tokLine, static_cast<int32_t>(length));
              }
              // Checked after every token, so the run never reads past a completed root.
              done = open_.empty() && objects_.size() == 1;
              if (done) break;
            }
          } catch (...) {
            // Moves the input past what was taken so that the error's line is right.
            input.Advance(static_cast<size_t>(p - taken));
            throw;
          }
          input.Advance(static_cast<size_t>(p - taken));
          // Progress restarts the outer loop with a fresh window; no progress falls through to the
          // scanners for this byte.
          if (p != window.data()) continue;
        }
      } else {
        // With an empty window, the byte is read and pushed back so that it can be looked at
        // without consuming it.
        c = input.ReadChar();
        input.UnreadChar();
      }
      int32_t tokPos = 0;
      int32_t tokLine = 0;
      if (withDebugInfo_) {
        tokPos = static_cast<int32_t>(input.GetPosition());
        tokLine = input.GetLine();
      }
      bool accepted = false;
      const int32_t first = firstScanner_[c];
      // The loop starts at the first scanner for the byte, which is already known to accept it. A
      // first of -1 skips the loop, so the byte is reported as illegal.
      for (int32_t i = first; i >= 0 && i < scannerCount; ++i) {
        TSLScanner& scanner = *scanners_[static_cast<size_t>(i)];
        if (i != first && !scanner.CanStart(c)) continue;
        token_.Kind = TSLToken::tkNone;
        token_.Value = nullptr;
        if (scanner.Scan(*this, input, token_)) {
          accepted = true;
          break;
        }
      }
      if (!accepted) {
        // The byte is read so the message can name it.
        const char bad = static_cast<char>(input.ReadChar());
        throw EError(StrFormat("illegal character '%s'", std::string_view(&bad, 1)));
      }
      // A scanner that accepted but produced no token, such as one for blanks or comments.
      if (token_.Kind == TSLToken::tkNone) continue;
      const int32_t tokLength =
          withDebugInfo_ ? static_cast<int32_t>(input.GetPosition()) - tokPos : 0;
      HandleToken(token_, tokPos, tokLine, tokLength);
      done = open_.empty() && objects_.size() == 1;
    }
    // Reached at end of input; an unclosed composite fails here.
    if (!open_.empty())
      throw EError("illegal nesting (check number of opening and closing square brackets)");
    // result takes its own reference, so the root survives the Reset below.
    if (!objects_.empty()) result = TRef<TSLObject>(objects_.back());
    if (dropped_) EmptyUnreachedComposites(result.Get());
  } catch (const EError& e) {
    // Releases a value a scanner produced before the failure, which is not yet on the stack.
    if (token_.Value) {
      token_.Value->Release();
      token_.Value = nullptr;
    }
    // Yields messages such as "[a.stx, 12] Syntax error: composite not opened". The line is
    // captured before Sync.
    const int32_t line = input.GetLine();
    input.Sync();
    // Emptying before Reset breaks cycles while references_ still holds every composite.
    EmptyDecodedComposites();
    Reset();
    throw EError(StrFormat("[%s, %s] Syntax error: ", SourceName(storageID_), line) + e.Message());
  } catch (...) {
    if (token_.Value) {
      token_.Value->Release();
      token_.Value = nullptr;
    }
    input.Sync();
    EmptyDecodedComposites();
    Reset();
    throw;
  }
  input.Sync();
  // Releases the stack's references; the result keeps the root alive.
  Reset();
  return result;
}

}  // namespace tolvek
