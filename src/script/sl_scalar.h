// The scalar script values: integers, floats, strings, booleans and names. The classes are
// final, so that code which knows a value's exact class calls its operations, and destroys it,
// without the virtual calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/sl_object.h"

namespace tolvek {

// A number that converts to and from every scalar form.
class TSLNumber : public TSLObject {
public:
  TSLNumber() : TSLObject(fcData) {}
  const char* ClassName() const override { return "TSLNumber"; }
  virtual int64_t GetInt64() const = 0;
  virtual void SetInt64(int64_t value) = 0;
  virtual double GetDouble() const = 0;
  virtual void SetDouble(double value) = 0;
  virtual std::string GetString() const = 0;
  virtual void SetString(std::string_view text) = 0;
  virtual bool GetBoolean() const = 0;
  virtual void SetBoolean(bool value) = 0;
};

// A signed 64-bit integer.
class TSLLongint final : public TSLNumber {
public:
  explicit TSLLongint(int64_t value = 0) : value_(value) {}
  const char* ClassName() const override { return "TSLLongint"; }

  int64_t GetInt64() const override { return value_; }
  void SetInt64(int64_t value) override { value_ = value; }
  double GetDouble() const override { return static_cast<double>(value_); }
  // Rounds to the nearest integer, ties to even (saturating at the 64-bit range).
  void SetDouble(double value) override;
  // Decimal text ("-12").
  std::string GetString() const override;
  // Decimal text, "$" for hexadecimal; fails "'%s' is not a valid integer value".
  void SetString(std::string_view text) override;
  bool GetBoolean() const override { return value_ != 0; }
  // True stores -1, false 0.
  void SetBoolean(bool value) override { value_ = value ? -1 : 0; }

  void Encode(TSLStreamEncoder& encoder) override;
  // Takes the value of another TSLLongint (else EInvalidCast).
  void AssignObject(TSLObject* source) override;
  TSLObject* CopyObject() override;
  // Equal to a TSLLongint or a TSLDouble (truncated toward zero) with the same integer.
  bool IsEqual(TSLObject* other) override;

private:
  int64_t value_;
};

// An IEEE 64-bit float.
class TSLDouble final : public TSLNumber {
public:
  explicit TSLDouble(double value = 0.0) : value_(value) {}
  const char* ClassName() const override { return "TSLDouble"; }

  // Truncated toward zero (saturating; not a number gives 0).
  int64_t GetInt64() const override;
  void SetInt64(int64_t value) override { value_ = static_cast<double>(value); }
  double GetDouble() const override { return value_; }
  void SetDouble(double value) override { value_ = value; }
  // General format with at most 15 significant digits ("0.25", "1E20").
  std::string GetString() const override;
  // Float text with "."; fails "'%s' is not a valid floating point value".
  void SetString(std::string_view text) override;
  bool GetBoolean() const override { return value_ != 0.0; }
  void SetBoolean(bool value) override { value_ = value ? 1.0 : 0.0; }

  void Encode(TSLStreamEncoder& encoder) override;
  void AssignObject(TSLObject* source) override;
  TSLObject* CopyObject() override;
  // Equal to a TSLDouble or a TSLLongint with the same float value.
  bool IsEqual(TSLObject* other) override;

private:
  double value_;
};

// A byte string of any length and content.
class TSLString final : public TSLObject {
public:
  TSLString() : TSLObject(fcData) {}
  explicit TSLString(std::string_view text) : TSLObject(fcData), text_(text) {}
  explicit TSLString(std::string&& text) : TSLObject(fcData), text_(std::move(text)) {}
  explicit TSLString(const char* text) : TSLObject(fcData), text_(text) {}
  const char* ClassName() const override { return "TSLString"; }

  const std::string& GetText() const noexcept { return text_; }
  void SetText(std::string_view text) { text_.assign(text.data(), text.size()); }

  void Encode(TSLStreamEncoder& encoder) override;
  void AssignObject(TSLObject* source) override;
  TSLObject* CopyObject() override;
  // Equal to a TSLString with byte-identical text.
  bool IsEqual(TSLObject* other) override;

private:
  std::string text_;
};

// True or false.
class TSLBoolean final : public TSLObject {
public:
  explicit TSLBoolean(bool value = false) : TSLObject(fcData), value_(value) {}
  const char* ClassName() const override { return "TSLBoolean"; }

  bool GetValue() const noexcept { return value_; }
  void SetValue(bool value) noexcept { value_ = value; }

  void Encode(TSLStreamEncoder& encoder) override;
  void AssignObject(TSLObject* source) override;
  TSLObject* CopyObject() override;
  bool IsEqual(TSLObject* other) override;

private:
  bool value_;
};

// A name: executable names are looked up and run, literal ones ("/name") are data.
class TSLIdent final : public TSLObject {
public:
  TSLIdent() : TSLObject(fcName) {}
  TSLIdent(std::string_view name, bool executable)
      : TSLObject(fcName), name_(name), executable_(executable) {}
  ~TSLIdent() override;
  const char* ClassName() const override { return "TSLIdent"; }

  const std::string& GetName() const noexcept { return name_; }
  void SetName(std::string_view name) {
    name_.assign(name.data(), name.size());
    ++nameChangeCount_;
  }

  // Advances whenever a name of this thread is renamed or destroyed: while it stands still, a
  // name object at a remembered address is the same name with the same text, so a cache keyed
  // by the address needs no text comparison.
  static uint64_t NameChangeCount() noexcept { return nameChangeCount_; }

  // A number for caches keyed by name objects, counted up as names are made on a thread: the
  // names of one block get neighbouring numbers, so a direct-mapped cache keeps them apart.
  uint32_t CacheSlot() const noexcept { return cacheSlot_; }

  bool GetExecutable() const override { return executable_; }
  void SetExecutable(bool executable) override { executable_ = executable; }
  void Encode(TSLStreamEncoder& encoder) override;
  // Takes the name of another TSLIdent; the executable flag stays.
  void AssignObject(TSLObject* source) override;
  TSLObject* CopyObject() override;
  // Equal to a TSLIdent with a byte-identical name, whatever the flags.
  bool IsEqual(TSLObject* other) override;

private:
  inline static thread_local uint64_t nameChangeCount_ = 0;
  inline static thread_local uint32_t nextCacheSlot_ = 0;
  std::string name_;
  bool executable_ = false;
  uint32_t cacheSlot_ = nextCacheSlot_++;
};

}  // namespace tolvek
