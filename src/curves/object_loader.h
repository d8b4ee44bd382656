// The object loader: writes one data object to a drive by running the writer script that
// "ObjectLoaderManagerInfo.stx" assigns to the object's type ("AxoTable", or "dsfds" for any
// other type), and calls its owner back once with the outcome.
//
// Main thread only: the worker and the script task run on the main scheduler. A caller does not
// write again before the callback of the previous write. Failures (no writer: "ObjsWriter does
// not exists."; a script that cannot be opened; a writer that fails at run time, whose runtime
// error becomes the error text) set state 11 and the error text, call the callback once, and
// reset the loader to idle with an empty error text; the finish handler catches its own raise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kernel/task.h"
#include "kernel/task_control.h"
#include "script/ref_obj.h"

namespace tolvek {

class TObjectLoader;
class TScriptTask;
class TSLDictionary;
class TSLStorageObject;

class TObjLoaderManager {
public:
  static constexpr const char* kInfoUrl = "archive://Archives\\ObjectLoader\\ObjectLoaderManagerInfo.stx";

  TObjLoaderManager();
  ~TObjLoaderManager();
  static TObjLoaderManager* Current() noexcept;
  const char* ClassName() const { return "TObjLoaderManager"; }

  // Reads the info dictionary through the storage manager (failures propagate).
  void LoadInfo(const std::string& url);
  void SetInfo(TSLDictionary& info);
  std::unique_ptr<TObjectLoader> CreateLoader();
  // The writer script of that type, opened read-only (with debug information when asked);
  // "ObjsWriter does not exists." when no entry names the type.
  TRef<TSLStorageObject> FindWriter(const std::string& objectType, bool debug) const;

private:
  TRef<TSLDictionary> info_;
};

class TObjectLoader {
public:
  enum TState : uint8_t { lsIdle = 0, lsObject = 8, lsAxoTable = 9, lsFailed = 11 };
  using TCallback = std::function<void(void* userData, TObjectLoader& loader)>;

  explicit TObjectLoader(TObjLoaderManager& manager);
  ~TObjectLoader();
  const char* ClassName() const { return "TObjectLoader"; }

  // Writes {"Info", "Data"} with the writer of `typeName` to the named device.
  void WriteObject(const std::string& typeName, TSLDictionary& object, TCallback callback, void* userData, bool debug,
                   const std::string& deviceName);
  void Reset();
  uint8_t State() const { return state_; }
  const std::string& ErrorText() const { return errorText_; }

private:
  void Step(TMxTask& task);
  void StartWriter();
  void Finished(TScriptTask& task);
  void Fail(const std::string& text);

  TObjLoaderManager& manager_;
  TMxSignal signal_;
  std::unique_ptr<TMxTask> task_;
  uint8_t state_ = lsIdle;
  bool started_ = false;
  std::unique_ptr<TScriptTask> scriptTask_;
  bool debug_ = false;
  std::string deviceName_;
  TRef<TSLDictionary> object_;
  TCallback callback_;
  void* userData_ = nullptr;
  std::string errorText_;
};

}  // namespace tolvek
