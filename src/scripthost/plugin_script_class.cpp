// Plug-in script classes and "loadclass".
#include "scripthost/plugin_script_class.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "../../include/tolvek_plugin.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/text_format.h"
#include "script/interp/context_interface.h"
#include "script/storage_manager.h"

namespace tolvek {

namespace {

// A library that announces more classes than this is taken to answer names forever.
constexpr int32_t kMaxClasses = 1024;
// Room for a class or method name.
constexpr int32_t kNameCapacity = 256;

// ---- The context functions a library calls -----------------------------------------------

// The failure a context function caught during the library's call, raised once the call has
// returned (an exception must not unwind through the library's frames).
thread_local std::string pendingFailure;

// The opaque context a library receives is the host's TContextInterface address; Host reverses
// Handle.
TContextInterface& Host(TolvekContext* context) { return *reinterpret_cast<TContextInterface*>(context); }
TolvekContext* Handle(TContextInterface& context) { return reinterpret_cast<TolvekContext*>(&context); }

// Turns any exception into TOLVEK_ERROR and keeps only the first message of a library call, so a
// later failure during the same call does not overwrite the cause.
template <class F>
int32_t Guarded(F&& action) noexcept {
  try {
    action();
    return TOLVEK_OK;
  } catch (const std::exception& e) {
    if (pendingFailure.empty()) pendingFailure = e.what();
  } catch (...) {
    if (pendingFailure.empty()) pendingFailure = "unknown failure";
  }
  return TOLVEK_ERROR;
}

// Copies `text` into a library's buffer by the header's string convention.
int32_t CopyOut(std::string_view text, char* buffer, int32_t capacity) {
  if (buffer && capacity > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

// A wrong operand is the library's business (it gets TOLVEK_ERROR), not a failure to raise.
template <class Pop>
int32_t PopChecked(TolvekContext* context, TOperandKind kind, Pop&& pop) noexcept {
  try {
    if (Host(context).KindAt(0) != kind) return TOLVEK_ERROR;
  } catch (...) {
    return TOLVEK_ERROR;
  }
  return Guarded(pop);
}

// The entries follow the field order of TolvekContextApi, beginning with its size and version.
const TolvekContextApi kContextApi = {
    sizeof(TolvekContextApi),
    TOLVEK_PLUGIN_API_VERSION,
    [](TolvekContext* c, int64_t* value) {
      return PopChecked(c, TOperandKind::okInt64, [&] { *value = Host(c).PopInt64(); });
    },
    [](TolvekContext* c, double* value) {
      return PopChecked(c, TOperandKind::okDouble, [&] { *value = Host(c).PopDouble(); });
    },
    [](TolvekContext* c, int32_t* value) {
      return PopChecked(c, TOperandKind::okBoolean, [&] { *value = Host(c).PopBoolean() ? 1 : 0; });
    },
    [](TolvekContext* c, char* text, int32_t capacity) {
      // PopChecked's result is ignored; length stays TOLVEK_ERROR unless the pop and copy ran.
      int32_t length = TOLVEK_ERROR;
      PopChecked(c, TOperandKind::okString, [&] { length = CopyOut(Host(c).PopString(), text, capacity); });
      return length;
    },
    [](TolvekContext* c, int64_t value) { return Guarded([&] { Host(c).PushInt64(value); }); },
    [](TolvekContext* c, double value) { return Guarded([&] { Host(c).PushDouble(value); }); },
    [](TolvekContext* c, int32_t value) { return Guarded([&] { Host(c).PushBoolean(value != 0); }); },
    [](TolvekContext* c, const char* text) { return Guarded([&] { Host(c).PushString(text ? text : ""); }); },
    [](TolvekContext* c) {
      // Yields 0 when reading the flag fails.
      int32_t value = 0;
      Guarded([&] { value = Host(c).GetReexec(); });
      return value;
    },
    [](TolvekContext* c, int32_t value) { return Guarded([&] { Host(c).SetReexec(value); }); },
    [](TolvekContext* c, int32_t milliseconds) { return Guarded([&] { Host(c).Wait(nullptr, milliseconds); }); },
    [](TolvekContext* c, int32_t argument) { return Guarded([&] { Host(c).Continue(argument); }); },
    [](TolvekContext* c, const char* name) { return Guarded([&] { Host(c).CallName(name ? name : ""); }); },
    [](TolvekContext* c, const char* message) {
      // RaiseScriptError's exception is caught by Guarded and raised again only once the library
      // has returned.
      return Guarded([&] { RaiseScriptError(Host(c), message ? message : ""); });
    },
};

// Raises what a context function caught during the library's call.
void RaisePendingFailure() {
  // The message is cleared before the throw, so the next library call starts with no failure
  // pending.
  if (pendingFailure.empty()) return;
  const std::string failure = std::exchange(pendingFailure, std::string());
  throw EError(failure);
}

// ---- Libraries ------------------------------------------------------------------------------

void* OpenLibrary(const std::string& path) {
  // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
  // rather than during a later call. Failure is logged with dlerror's text and returns null.
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    DebugError(StrFormat("dlopen '%s': %s", path, why ? why : "unknown failure"));
  }
  return library;
}

// The names a script's library name may be found under: as written when it names a shared
// object, and the ".so" of its base (a ".dll" of installation data included).
std::vector<std::string> LibraryCandidates(const std::string& name) {
  // The extension is compared in lower case: "Tool.DLL" gives "Tool.so", "tool" gives "tool.so"
  // and then "tool", and "tool.so" is kept as written.
  const std::string_view extension = ExtensionPart(name);
  std::string lower(extension);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == ".so") return {name};
  if (lower == ".dll") return {name.substr(0, name.size() - extension.size()) + ".so"};
  return {name + ".so", name};
}

}  // namespace

// Each class opens the library by path on its own, and dlopen counts references, so the library
// stays mapped until the last handle is closed.
TDLLScriptClass::TDLLScriptClass(const std::string& fileName, int32_t classIndex) : classIndex_(classIndex) {
  library_ = OpenLibrary(fileName);
  if (!library_) throw EError(StrFormat("Unable to load DLL with name '%s'", fileName));
  const auto find = [&](const char* function) {
    void* address = ::dlsym(library_, function);
    if (!address) {
      ::dlclose(library_);
      throw EError(StrFormat("%s.Create: function with name '%s' in DLL '%s' not found", ClassName(), function,
                             fileName));
    }
    return address;
  };
  createObject_ = reinterpret_cast<TCreateObject>(find("CreateObject"));
  destroyObject_ = reinterpret_cast<TDestroyObject>(find("DestroyObject"));
  executeMethod_ = reinterpret_cast<TExecuteMethod>(find("ExecuteMethod"));
  getMethodName_ = reinterpret_cast<TGetMethodName>(find("GetMethodName"));
}

TDLLScriptClass::~TDLLScriptClass() { ::dlclose(library_); }

// On a pending failure an object the library did return is destroyed before raising, so nothing is
// left behind.
void* TDLLScriptClass::CreateScriptObject(TContextInterface& context) {
  pendingFailure.clear();
  void* object = createObject_(classIndex_, Handle(context), &kContextApi);
  if (!pendingFailure.empty()) {
    if (object) destroyObject_(classIndex_, object);
    RaisePendingFailure();
  }
  return object;
}

void TDLLScriptClass::DestroyScriptObject(void* handle) { destroyObject_(classIndex_, handle); }

void TDLLScriptClass::CallMethod(void* handle, int32_t index, TContextInterface& context) {
  pendingFailure.clear();
  executeMethod_(classIndex_, handle, index, Handle(context), &kContextApi);
  RaisePendingFailure();
}

// A length of zero or less means there is no method at that index; a longer length is cut to what
// the buffer holds.
std::string TDLLScriptClass::GetMethodName(int32_t index) {
  char name[kNameCapacity];
  const int32_t length = getMethodName_(classIndex_, index, name, kNameCapacity);
  if (length <= 0) return {};
  return std::string(name, static_cast<size_t>(std::min(length, kNameCapacity - 1)));
}

// Pops the library name, finds the first candidate the storage manager resolves, and asks the
// library for class names by index until a length of zero or less or 1024 classes. A name already
// announced is skipped, so the first library to announce it keeps it. Each new class reopens the
// library itself, so this procedure's own handle is closed on both paths, and every failure
// becomes a script error.
void TSLLoadClassProcedure::Execute(TSLContext& engine) {
  TContextInterface& context = engine.GetContextInterface();
  const std::string name = context.PopString();
  try {
    TStorageManager* storage = context.GetStorageManager();
    std::string path;
    for (const std::string& candidate : LibraryCandidates(name)) {
      // Without a storage manager path stays empty and the search ends in "not found", so storage
      // is non-null wherever it is used below.
      if (storage) path = storage->FindFile(candidate);
      if (!path.empty()) break;
    }
    if (path.empty()) throw EError(StrFormat("LoadScriptClass: DLL with name '%s' not found", name));
    void* library = OpenLibrary(path);
    if (!library) throw EError(StrFormat("LoadScriptClass: Unable to load DLL with name '%s'", name));
    using TGetClassName = int32_t (*)(int32_t, char*, int32_t);
    auto getClassName = reinterpret_cast<TGetClassName>(::dlsym(library, "GetClassName"));
    try {
      if (!getClassName)
        throw EError(StrFormat("LoadScriptClass: Unable to find function '%s' in DLL with name '%s'", "GetClassName",
                               name));
      for (int32_t index = 0; index < kMaxClasses; ++index) {
        char buffer[kNameCapacity];
        const int32_t length = getClassName(index, buffer, kNameCapacity);
        if (length <= 0) break;
        const std::string className(buffer, static_cast<size_t>(std::min(length, kNameCapacity - 1)));
        if (storage->IsScriptClassAnnounced(className)) continue;
        storage->AnnounceScriptClass(className, std::make_shared<TDLLScriptClass>(path, index));
      }
    } catch (...) {
      ::dlclose(library);
      throw;
    }
    ::dlclose(library);
  } catch (const std::exception& e) {
    RaiseScriptError(context, e.what());
  }
}

// Registers the procedure under the script name "loadclass".
void AddLoadClassProcedure(TStorageManager& storage) {
  TRef<TSLLoadClassProcedure> procedure = MakeRef<TSLLoadClassProcedure>();
  storage.AddSystemProcedure("loadclass", procedure.Get());
}

}  // namespace tolvek
