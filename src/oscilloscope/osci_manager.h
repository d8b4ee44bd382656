// The process's oscilloscope manager: the program's default settings for new oscilloscopes
// (the "DefaultSettings" of the configuration's "Oscilloscope" section) and the view factories
// the user interface registers for the service's node ("OsciItemsView") and an oscilloscope's
// node ("OsciGraphView"). A run without windows registers none.
#pragma once

#include "script/ref_obj.h"
#include "script/sl_dictionary.h"

namespace tolvek {

class TApplicationViewFactory;

class TOsciManager {
public:
  static constexpr const char* kItemsViewKind = "OsciItemsView";
  static constexpr const char* kGraphViewKind = "OsciGraphView";

  TOsciManager();
  ~TOsciManager();
  TOsciManager(const TOsciManager&) = delete;
  TOsciManager& operator=(const TOsciManager&) = delete;
  const char* ClassName() const { return "TOsciManager"; }

  // Takes the section's optional "DefaultSettings" dictionary (a copy); a value of another
  // kind fails with the cast error.
  void LoadSettings(TSLDictionary& section);
  // {"GeneralSettings": ..., "DisplaySettings": ...} or an empty dictionary.
  TSLDictionary* DefaultSettings() const { return defaults_.Get(); }

  static TApplicationViewFactory* ItemsViewFactory();
  static TApplicationViewFactory* GraphViewFactory();
  static TOsciManager* Current() noexcept;

private:
  TRef<TSLDictionary> defaults_;
  TOsciManager* previous_;
};

}  // namespace tolvek
