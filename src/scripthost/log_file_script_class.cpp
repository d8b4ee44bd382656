// The "LogFile" script class.
#include "scripthost/log_file_script_class.h"

#include <string>

#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/number_text.h"
#include "platform/text_format.h"

namespace tolvek {

// Close can throw, and an exception must not leave a destructor, so it is caught here.
TLogFileScriptObject::~TLogFileScriptObject() {
  try {
    Close();
  } catch (const std::exception& e) {
    // The script that could have heard of it is gone; the log keeps the loss visible.
    DebugError(StrFormat("%s: %s", ClassName(), e.what()));
  }
}

void TLogFileScriptObject::Open(const std::string& fileName, int64_t mode) {
  // The mode is checked before the current file is closed, so a wrong mode leaves an open file
  // open.
  if (mode < smRead || mode > smReadWrite) throw EError(StrFormat("%s.Open: wrong mode %d", ClassName(), mode));
  Close();
  // The new file is only stored in file_ once it is open and positioned, so a failing Rewrite,
  // Open or Seek leaves the object with no file, because the old one is already closed.
  TRef<TSLCharFile> file = MakeRef<TSLCharFile>(NativePath(fileName));
  if (mode == smWrite) {
    file->Rewrite();
  } else {
    file->Open(static_cast<int32_t>(mode));
    // For mode 2, seeking to the size puts writes after the existing contents.
    if (mode == smReadWrite) file->Seek(file->GetSize());
  }
  file_ = file;
}

void TLogFileScriptObject::Close() {
  if (!file_) return;
  // The object lets go of the file first: a failing close must not leave it half open.
  TRef<TSLCharFile> file = std::move(file_);
  // Reset empties file_ whatever the move left in it.
  file_.Reset();
  file->Close();
}

TSLCharFile& TLogFileScriptObject::File() const {
  if (!file_) throw EError("File not opened");
  return *file_;
}

// Rows are in method-index order; moving or inserting a row changes the index scripts use for
// every later method.
const TLogFileScriptClass::TMethod TLogFileScriptClass::kMethods[] = {
    {"Open", &TLogFileScriptClass::Open},
    {"Close", &TLogFileScriptClass::Close},
    {"WriteString", &TLogFileScriptClass::WriteString},
    {"WriteReal", &TLogFileScriptClass::WriteReal},
    {"WriteInt", &TLogFileScriptClass::WriteInt},
    {"WriteLine", &TLogFileScriptClass::WriteLine},
    {"WriteDelimiter", &TLogFileScriptClass::WriteDelimiter},
    {"SetDelimiter", &TLogFileScriptClass::SetDelimiter},
    {"GetDelimiter", &TLogFileScriptClass::GetDelimiter},
    {"ReadLine", &TLogFileScriptClass::ReadLine},
    {"Eof", &TLogFileScriptClass::Eof},
    {"SetLineEnd", &TLogFileScriptClass::SetLineEnd},
    {"GetLineEnd", &TLogFileScriptClass::GetLineEnd},
    {"ReadChars", &TLogFileScriptClass::ReadChars},
};

TLogFileScriptClass::TLogFileScriptClass() : THostClass(kMethods) {}

// The script pushes the name and then the mode, so the mode is on top; both are dropped only after
// the file is open.
void TLogFileScriptClass::Open(TSelf& self, TContextInterface& context) {
  const int64_t mode = context.Int64At(0);
  self.Open(context.StringAt(1), mode);
  context.Drop(2);
}

void TLogFileScriptClass::Close(TSelf& self, TContextInterface&) { self.Close(); }

void TLogFileScriptClass::WriteString(TSelf& self, TContextInterface& context) {
  self.File().Write(context.StringAt(0));
  context.Drop(1);
}

// An integer operand is widened, so WriteReal(3) writes the same text as WriteReal(3.0).
void TLogFileScriptClass::WriteReal(TSelf& self, TContextInterface& context) {
  // An integer is a number too: scripts do not always write "1.0".
  const double value = context.KindAt(0) == TOperandKind::okInt64 ? static_cast<double>(context.Int64At(0))
                                                                  : context.DoubleAt(0);
  self.File().Write(FormatFloatGeneral(value));
  context.Drop(1);
}

void TLogFileScriptClass::WriteInt(TSelf& self, TContextInterface& context) {
  self.File().Write(FormatInt(context.Int64At(0)));
  context.Drop(1);
}

// The default line end writes CR LF; any other line end character is written as that single byte.
void TLogFileScriptClass::WriteLine(TSelf& self, TContextInterface&) {
  if (self.LineEnd == '\n')
    self.File().Write("\r\n");
  else
    self.File().WriteChar(static_cast<uint8_t>(self.LineEnd));
}

void TLogFileScriptClass::WriteDelimiter(TSelf& self, TContextInterface&) {
  self.File().WriteChar(static_cast<uint8_t>(self.Delimiter));
}

void TLogFileScriptClass::SetDelimiter(TSelf& self, TContextInterface& context) {
  const std::string text = context.PopString();
  // Only the first character is kept: "; " sets the delimiter to ';'.
  if (text.empty()) return RaiseScriptError(context, "SetDelimiter: empty text");
  self.Delimiter = text[0];
}

void TLogFileScriptClass::GetDelimiter(TSelf& self, TContextInterface& context) {
  context.PushString(std::string(1, self.Delimiter));
}

// Reads up to the line end or the end of file; the line end itself is consumed but not returned.
void TLogFileScriptClass::ReadLine(TSelf& self, TContextInterface& context) {
  TSLCharFile& file = self.File();
  std::string line;
  while (!file.Eof()) {
    const char c = static_cast<char>(file.ReadChar());
    if (c == self.LineEnd) break;
    line.push_back(c);
  }
  // With the default line end, a trailing CR is dropped, so "ab\r\n" reads as "ab". At the end of
  // file the result is "", the same as an empty line; Eof tells the two apart.
  if (self.LineEnd == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  context.PushString(line);
}

void TLogFileScriptClass::Eof(TSelf& self, TContextInterface& context) { context.PushBoolean(self.File().Eof()); }

void TLogFileScriptClass::SetLineEnd(TSelf& self, TContextInterface& context) {
  const std::string text = context.PopString();
  if (text.empty()) return RaiseScriptError(context, "SetLineEnd: empty text");
  self.LineEnd = text[0];
}

void TLogFileScriptClass::GetLineEnd(TSelf& self, TContextInterface& context) {
  context.PushString(std::string(1, self.LineEnd));
}

// A count of zero or less gives ""; reading stops early at the end of file, so fewer characters
// than asked for can come back.
void TLogFileScriptClass::ReadChars(TSelf& self, TContextInterface& context) {
  TSLCharFile& file = self.File();
  const int64_t count = context.Int64At(0);
  std::string text;
  for (int64_t i = 0; i < count && !file.Eof(); ++i) text.push_back(static_cast<char>(file.ReadChar()));
  // The result replaces the count on the stack.
  context.Drop(1);
  context.PushString(text);
}

}  // namespace tolvek
