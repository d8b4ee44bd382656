// "FileDialog": asks the user for a file to open (type 0) or a name to save under (type 1)
// through the user-interface port, with a filter of description and pattern pairs separated by
// "|", a default extension, an initial file name and a title. The script waits for the answer
// without a loop of its own; without a display the dialog is cancelled at once ("Execute"
// answers 0). A chosen name without an extension gets the default one. Creation with another
// type fails "invalid FileDialog type".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_interface.h"
#include "scripthost/host_class.h"
#include "scripthost/script_waiter.h"

namespace tolvek {

class TFileDialogScriptObject {
public:
  explicit TFileDialogScriptObject(bool save) : save_(save) {}
  ~TFileDialogScriptObject();
  TFileDialogScriptObject(const TFileDialogScriptObject&) = delete;
  TFileDialogScriptObject& operator=(const TFileDialogScriptObject&) = delete;
  const char* ClassName() const { return "TFileDialogScriptObject"; }

  bool Save() const { return save_; }
  // The filter's pairs as the user interface takes them.
  std::vector<TFileFilter> Filters() const;
  // Asks the user; false when the answer is not there yet and `context` waits for it.
  bool Ask(TContextInterface& context);
  // Takes the answer of the last Ask: true when the user confirmed (FileName is then the choice).
  bool TakeAnswer();

  std::string Filter, DefExt, FileName, Title;

private:
  struct TAnswer {
    TScriptWaiter waiter;
    bool arrived = false;
    std::optional<std::string> file;
  };
  bool save_;
  std::shared_ptr<TAnswer> answer_;
};

class TFileDialogScriptClass : public THostClass<TFileDialogScriptClass, TFileDialogScriptObject> {
public:
  TFileDialogScriptClass();
  const char* ClassName() const { return "TFileDialogScriptClass"; }

  std::unique_ptr<TFileDialogScriptObject> MakeObject(TContextInterface& context);

private:
  static const TMethod kMethods[];
  using TSelf = TFileDialogScriptObject;
  void Execute(TSelf& self, TContextInterface& context);
  void Clear(TSelf& self, TContextInterface& context);
  void SetFileName(TSelf& self, TContextInterface& context);
  void GetFileName(TSelf& self, TContextInterface& context);
  void AddFilter(TSelf& self, TContextInterface& context);
  void SetDefExt(TSelf& self, TContextInterface& context);
  void SetTitle(TSelf& self, TContextInterface& context);
};

}  // namespace tolvek
