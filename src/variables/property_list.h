// The property lists the property inspector shows: named values with an editor kind, a
// read-only flag and getter/setter callbacks. A list belongs to the object whose properties it
// shows and lives on the main scheduler with it.
//
// Failures: "Property Access Error for '%s': no write access function defined", "Property
// Access Error for '%s': no read access function defined", "Property Value Error for '%s':
// string max size is %d characters", and the platform's number conversion errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvek {

// One property: its value travels as text between the inspector and the typed callbacks.
class TPropertyItem {
public:
  explicit TPropertyItem(std::string name) : Name(std::move(name)) {}
  virtual ~TPropertyItem() = default;

  virtual std::string GetText() const = 0;
  // Refused unless a setter exists; the read-only flag is the inspector's business.
  virtual void SetText(const std::string& text) = 0;

  std::string Name;
  std::string Editor = "EDIT";  // or "COMBO" with a comma-separated Choices list
  std::string Choices;
  bool ReadOnly = false;

protected:
  [[noreturn]] void NoGetter() const;
  [[noreturn]] void NoSetter() const;
};

class TStringProperty : public TPropertyItem {
public:
  TStringProperty(std::string name, size_t maxSize) : TPropertyItem(std::move(name)), MaxSize(maxSize) {}
  std::string GetText() const override;
  void SetText(const std::string& text) override;
  std::function<std::string()> Getter;
  std::function<void(const std::string&)> Setter;
  size_t MaxSize;
};

class TLongintProperty : public TPropertyItem {
public:
  using TPropertyItem::TPropertyItem;
  std::string GetText() const override;
  void SetText(const std::string& text) override;
  std::function<int64_t()> Getter;
  std::function<void(int64_t)> Setter;
};

class TDoubleProperty : public TPropertyItem {
public:
  using TPropertyItem::TPropertyItem;
  // The shortest general decimal form with at most 15 significant digits.
  std::string GetText() const override;
  void SetText(const std::string& text) override;
  std::function<double()> Getter;
  std::function<void(double)> Setter;
};

class TPropertyList {
public:
  // The inspector shows no more than this many.
  static constexpr int kMaxShown = 10;

  explicit TPropertyList(std::string title = {}) : Title(std::move(title)) {}
  template <class T>
  T& Add(std::unique_ptr<T> item) {
    T& added = *item;
    items_.push_back(std::move(item));
    return added;
  }
  int Count() const { return static_cast<int>(items_.size()); }
  TPropertyItem& At(int index) const { return *items_.at(static_cast<size_t>(index)); }
  // nullptr for an unknown name.
  TPropertyItem* Find(const std::string& name) const;

  std::string Title;

private:
  std::vector<std::unique_ptr<TPropertyItem>> items_;
};

}  // namespace tolvek
