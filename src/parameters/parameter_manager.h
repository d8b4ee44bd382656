// The parameter manager: the program's registry of parameter classes by the type names of
// parameter records, filled once at start-up with the nineteen classes in their fixed order,
// and the view settings read from the configuration's "Parameter" section. One per program;
// Current() reaches it from the parameter services.
//
// Failures: "TParameterManager.RegisterParameterClass: parameter class with name %s already
// registered", "TParameterManager.GetParameterClass: parameter class with name %s doesn't
// exist", and "TParameterManager.GetParameterClassName: class not registered".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace tolvek {

class TParameter;
class TParameterOwner;
class TSLDictionary;
class TSLNamedCollection;

// A registered class: makes a node from a record.
struct TParameterClass {
  using TCreate = std::function<std::unique_ptr<TParameter>(TParameterOwner& owner, TSLNamedCollection* record)>;
  std::type_index Type;
  TCreate Create;
};

// The entry of class T.
template <class T>
TParameterClass ParameterClassOf() {
  return {std::type_index(typeid(T)),
          [](TParameterOwner& owner, TSLNamedCollection* record) -> std::unique_ptr<TParameter> {
            return std::make_unique<T>(owner, record);
          }};
}

class TParameterManager {
public:
  static constexpr int kColumnCount = 7;
  static constexpr int kDefaultColumnWidth = 50;
  // The kind under which the user interface registers the factory of directory views.
  static constexpr const char* kViewKind = "ParameterView";

  TParameterManager();
  ~TParameterManager();
  TParameterManager(const TParameterManager&) = delete;
  TParameterManager& operator=(const TParameterManager&) = delete;

  const char* ClassName() const { return "TParameterManager"; }
  // The manager made last and still alive, or nullptr.
  static TParameterManager* Current() noexcept;

  // The nineteen classes, in their fixed order.
  void RegisterStandardClasses();
  void RegisterParameterClass(const std::string& name, TParameterClass parameterClass);
  const TParameterClass& GetParameterClass(const std::string& name) const;
  // The registry name of a node's class.
  const std::string& GetParameterClassName(const TParameter& node) const;
  int ClassCount() const { return static_cast<int>(classes_.size()); }
  // In name order.
  const std::string& ClassNameAt(int index) const { return classes_.at(static_cast<size_t>(index)).first; }

  // Reads the view settings from the "Parameter" section: "DisplayInfo" with "ShowDetails"
  // and "WidthsArray" (records with "Width", the first seven used). Missing parts keep their
  // defaults; a broken section raises, and the caller ignores it.
  void LoadSettings(TSLDictionary* section);

  bool ShowDetails = false;
  int ColumnWidths[kColumnCount] = {kDefaultColumnWidth, kDefaultColumnWidth, kDefaultColumnWidth,
                                    kDefaultColumnWidth, kDefaultColumnWidth, kDefaultColumnWidth,
                                    kDefaultColumnWidth};

private:
  std::pair<size_t, bool> Find(const std::string& name) const;

  std::vector<std::pair<std::string, TParameterClass>> classes_;
  TParameterManager* previous_ = nullptr;
};

}  // namespace tolvek
