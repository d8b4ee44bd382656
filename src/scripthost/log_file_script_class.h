// "LogFile": scripts write text files piece by piece and read them line by line or by count.
#pragma once

#include "script/char_file.h"
#include "script/ref_obj.h"
#include "scripthost/host_class.h"

namespace tolvek {

// The file of one script object (none until "Open") with its delimiter (the byte 0 at first)
// and its line end (line feed at first). A file opened for writing gets its new contents only
// when it is closed: "Close" or the object's end closes it.
class TLogFileScriptObject {
public:
  TLogFileScriptObject() = default;
  ~TLogFileScriptObject();
  TLogFileScriptObject(const TLogFileScriptObject&) = delete;
  TLogFileScriptObject& operator=(const TLogFileScriptObject&) = delete;
  const char* ClassName() const { return "TLogFileScriptObject"; }

  // Mode 0 reads, 1 writes new contents, 2 reads and writes from the end on; any other mode
  // fails "%s.Open: wrong mode %d". A file still open is closed first.
  void Open(const std::string& fileName, int64_t mode);
  // Closes the file (written contents take its place); nothing when none is open.
  void Close();
  // The open file; "File not opened" without one.
  TSLCharFile& File() const;

  char Delimiter = 0;
  char LineEnd = '\n';

private:
  TRef<TSLCharFile> file_;
};

// Creation takes no operand. "SetDelimiter" and "SetLineEnd" refuse an empty text with the
// script errors "SetDelimiter: empty text" and "SetLineEnd: empty text".
class TLogFileScriptClass : public THostClass<TLogFileScriptClass, TLogFileScriptObject> {
public:
  TLogFileScriptClass();
  const char* ClassName() const { return "TLogFileScriptClass"; }

private:
  static const TMethod kMethods[];
  using TSelf = TLogFileScriptObject;
  void Open(TSelf& self, TContextInterface& context);
  void Close(TSelf& self, TContextInterface& context);
  void WriteString(TSelf& self, TContextInterface& context);
  void WriteReal(TSelf& self, TContextInterface& context);
  void WriteInt(TSelf& self, TContextInterface& context);
  void WriteLine(TSelf& self, TContextInterface& context);
  void WriteDelimiter(TSelf& self, TContextInterface& context);
  void SetDelimiter(TSelf& self, TContextInterface& context);
  void GetDelimiter(TSelf& self, TContextInterface& context);
  void ReadLine(TSelf& self, TContextInterface& context);
  void Eof(TSelf& self, TContextInterface& context);
  void SetLineEnd(TSelf& self, TContextInterface& context);
  void GetLineEnd(TSelf& self, TContextInterface& context);
  void ReadChars(TSelf& self, TContextInterface& context);
};

}  // namespace tolvek
