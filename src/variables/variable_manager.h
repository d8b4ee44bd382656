// The variable manager: the program's registry of variable classes by name, filled once at
// start-up with the nine classes, and the variable views' settings read from the configuration's
// "Variable" section. One per program; Current() reaches it from the services and sections.
//
// Failures: "%s.RegisterVariableClass: variable class with name %s already registered",
// "%s.GetVariableClass: variable class with name %s doesn't exist".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tolvek {

class TApplicationViewFactory;
class TDirItem;
class TSLDictionary;
class TVarItem;
class TVariableService;

struct TVariableClass {
  using TCreate = std::function<std::unique_ptr<TVarItem>(TVariableService* service, bool isUser, TDirItem* section)>;
  TCreate Create;
};

template <class T>
TVariableClass VariableClassOf() {
  return {[](TVariableService* service, bool isUser, TDirItem* section) -> std::unique_ptr<TVarItem> {
    return std::make_unique<T>(service, isUser, section);
  }};
}

class TVariableManager {
public:
  static constexpr int kColumnCount = 5;
  static constexpr int kDefaultColumnWidth = 50;
  // The view kinds the user interface registers its factories under.
  static constexpr const char* kListViewKind = "VariableListView";
  static constexpr const char* kSectionViewKind = "VariableSectionView";

  TVariableManager();
  ~TVariableManager();
  TVariableManager(const TVariableManager&) = delete;
  TVariableManager& operator=(const TVariableManager&) = delete;

  const char* ClassName() const { return "TVariableManager"; }
  // The manager made last and still alive, or nullptr.
  static TVariableManager* Current() noexcept;
  // The registered factories of the two views, or none (a run without windows).
  static TApplicationViewFactory* ListViewFactory();
  static TApplicationViewFactory* SectionViewFactory();

  // The nine classes.
  void RegisterStandardClasses();
  void RegisterVariableClass(const std::string& name, TVariableClass variableClass);
  const TVariableClass& GetVariableClass(const std::string& name) const;
  bool HasVariableClass(const std::string& name) const { return Find(name).second; }
  // The name a class is registered under, in its registered spelling.
  const std::string& RegistryName(const std::string& name) const;
  int ClassCount() const { return static_cast<int>(classes_.size()); }

  // "DisplayInfo" with "ShowDetails" and "WidthsArray" (records with "Width", the first five
  // used); missing parts keep their defaults, a broken section raises and is ignored by the
  // caller.
  void LoadSettings(TSLDictionary* section);
  bool ShowDetails = false;
  int ColumnWidths[kColumnCount] = {kDefaultColumnWidth, kDefaultColumnWidth, kDefaultColumnWidth,
                                    kDefaultColumnWidth, kDefaultColumnWidth};

private:
  std::pair<size_t, bool> Find(const std::string& name) const;
  std::vector<std::pair<std::string, TVariableClass>> classes_;
  TVariableManager* previous_ = nullptr;
};

}  // namespace tolvek
