// The elements of a page-layout document. Every element is counted by its users: a
// collection or box that takes an element adds one use and drops it when it lets go; the
// element frees itself when its count falls to 0 or below. C++ code holds elements through
// TPLRef, so no path leaks a count. Elements live on the thread that builds and paints the
// document.
//
// An element takes part in two passes: measure (sizes from the canvas, then layout) and
// paint. Positions and sizes are document units (1/100 mm) relative to the box around.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tolvek {

class TPLContext;

enum class TPLPass { ppMeasure, ppPaint };

// How line layout treats an element.
enum class TPLKind { pkFrame, pkTab, pkLineBreak, pkNone };

class TPLObject {
public:
  TPLObject() = default;
  TPLObject(const TPLObject&) = delete;
  TPLObject& operator=(const TPLObject&) = delete;

  void Retain() { ++useCount_; }
  void Release() {
    if (--useCount_ <= 0) delete this;
  }
  int UseCount() const { return useCount_; }

  virtual void Process(TPLPass pass, TPLContext& context) = 0;
  virtual TPLKind Kind() const { return TPLKind::pkNone; }
  virtual const char* ClassName() const { return "TPLObject"; }

protected:
  virtual ~TPLObject() = default;

private:
  int useCount_ = 0;
};

// One use of an element; copying adds a use.
template <typename T>
class TPLRef {
public:
  TPLRef() = default;
  TPLRef(T* object) : object_(object) {
    if (object_) object_->Retain();
  }
  TPLRef(const TPLRef& other) : TPLRef(other.object_) {}
  template <typename U>
  TPLRef(const TPLRef<U>& other) : TPLRef(other.Get()) {}
  TPLRef(TPLRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ~TPLRef() {
    if (object_) object_->Release();
  }
  TPLRef& operator=(TPLRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

private:
  T* object_ = nullptr;
};

template <typename T, typename... Args>
TPLRef<T> MakePL(Args&&... args) {
  return TPLRef<T>(new T(std::forward<Args>(args)...));
}

// An element with a rectangle. The anchor is the point of the element that lands on a
// position it is placed at; the ascent is the distance from its top to the baseline lines
// align; the trailing space is the gap put before the element that follows on a line.
class TPLFrame : public TPLObject {
public:
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int anchorX = 0;
  int anchorY = 0;
  int ascent = 0;
  int trailingSpace = 0;

  void Place(int px, int py) {
    x = px - anchorX;
    y = py - anchorY;
  }
  TPLKind Kind() const override { return TPLKind::pkFrame; }
  const char* ClassName() const override { return "TPLFrame"; }
};

// An ordered list of elements; a pass goes to each in order.
class TPLCollection : public TPLObject {
public:
  void Add(TPLRef<TPLObject> object) { items_.push_back(std::move(object)); }
  void Delete(size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }
  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }
  TPLObject* At(size_t index) const { return items_[index].Get(); }

  void Process(TPLPass pass, TPLContext& context) override {
    for (auto& item : items_) item->Process(pass, context);
  }
  const char* ClassName() const override { return "TPLCollection"; }

private:
  std::vector<TPLRef<TPLObject>> items_;
};

// Elements without a rectangle that steer line layout.
class TPLControl : public TPLObject {
public:
  void Process(TPLPass, TPLContext&) override {}
  const char* ClassName() const override { return "TPLControl"; }
};

class TPLHorzTab : public TPLControl {
public:
  TPLKind Kind() const override { return TPLKind::pkTab; }
  const char* ClassName() const override { return "TPLHorzTab"; }
};

class TPLLineBreak : public TPLControl {
public:
  TPLKind Kind() const override { return TPLKind::pkLineBreak; }
  const char* ClassName() const override { return "TPLLineBreak"; }
};

}  // namespace tolvek
