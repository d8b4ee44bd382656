// The eight scanners of the text syntax, in the order the decoder is offered them.
#pragma once

#include "script/stream_decoder.h"

namespace tolvek {

// Blanks (NUL, BS, TAB, LF, CR, space); produce nothing.
class TSLWhitespaceScanner : public TSLScanner {
public:
  const char* ClassName() const override { return "TSLWhitespaceScanner"; }
  bool CanStart(uint8_t c) const override;
  bool Scan(TSLStreamDecoder& decoder, TSLLookaheadStream& input, TSLToken& token) override;
};

// Integers ("-12", "$1F") and floats ("1.5e3"); a sign or exponent without digits disappears.
class TSLNumberScanner : public TSLScanner {
public:
  const char* ClassName() const override { return "TSLNumberScanner"; }
  bool CanStart(uint8_t c) const override;
  bool Scan(TSLStreamDecoder& decoder, TSLLookaheadStream& input, TSLToken& token) override;
};

// 'text' with "@" escapes.
class TSLStringScanner : public TSLScanner {
public:
  const char* ClassName() const override { return "TSLStringScanner"; }
  bool CanStart(uint8_t c) const override { return c == '\''; }
  bool Scan(TSLStreamDecoder& decoder, TSLLookaheadStream& input, TSLToken& token) override;
};

// Executable names ("ns:dict.key") and literal names ("/name").
class TSLIdentScanner : public TSLScanner {
public:
  const char* ClassName() const override { return "TSLIdentScanner"; }
  bool CanStart(uint8_t c) const override;
  bool Scan(TSLStreamDecoder& decoder, TSLLookaheadStream& input, TSLToken& token) override;
};

// Composite openers "[X" / "[X:name" and the closer "]".
class TSLCompositeScanner : public TSLScanner {
public:
  const char* ClassName() const override { return "TSLCompositeScanner"; }
  bool CanStart(uint8_t c) const override { return c == '[' || c == ']'; }
  bool Scan(TSLStreamDecoder& decoder, TSLLookaheadStream& input, TSLToken& token) override;
};

// "#0" and "#1".
class TSLBooleanScanner : public TSLScanner {
public:
  const char* ClassName() const override { return "TSLBooleanScanner"; }
  bool CanStart(uint8_t c) const override { return c == '#'; }
  bool Scan(TSLStreamDecoder& decoder, TSLLookaheadStream& input, TSLToken& token) override;
};

// Back-references "@k" (by number) and "@name".
class TSLPointerScanner : public TSLScanner {
public:
  const char* ClassName() const override { return "TSLPointerScanner"; }
  bool CanStart(uint8_t c) const override { return c == '@'; }
  bool Scan(TSLStreamDecoder& decoder, TSLLookaheadStream& input, TSLToken& token) override;
};

// The common tokens of the standard syntax read straight from a window of the input: names,
// plain decimal numbers, strings without escapes, openers, closers, booleans and numbered
// pointers, each with the byte that ends it inside the window and no line end. Returns the
// number of bytes the token takes (the caller moves the input past them), or 0 with nothing
// made when the token needs the scanners (escapes, exponents, line ends, failures, a token
// that may go on past the window): they then read it with exactly the same outcome.
size_t ScanCommonToken(TSLStreamDecoder& decoder, std::string_view window, TSLToken& token);

// "%" up to and including the next CR or LF; produces nothing.
class TSLCommentScanner : public TSLScanner {
public:
  const char* ClassName() const override { return "TSLCommentScanner"; }
  bool CanStart(uint8_t c) const override { return c == '%'; }
  bool Scan(TSLStreamDecoder& decoder, TSLLookaheadStream& input, TSLToken& token) override;
};

}  // namespace tolvek
