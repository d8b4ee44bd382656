// Script classes from plug-in libraries ("loadclass"): the system procedure that opens a
// library, asks it for its class names and announces the new ones, and the class that forwards
// the script class contract to the library's exported functions (see include/tolvek_plugin.h).
//
// A library is found through the storage manager's file search, never through the system's
// library path, and opened with RTLD_NOW | RTLD_LOCAL. Every class keeps its own handle of the
// library, so the library stays loaded while any class of it is announced. No C++ exception
// crosses into the library: the context functions it calls catch them and hand the message
// back after the library's call has returned.
#pragma once

#include <cstdint>
#include <string>

#include "script/interp/internal_procedure.h"
#include "script/script_class.h"

struct TolvekContextApi;
struct TolvekContext;

namespace tolvek {

class TStorageManager;

// A class of a plug-in library.
class TDLLScriptClass final : public TScriptClass {
public:
  // Opens the library `fileName` again ("Unable to load DLL with name '%s'") and finds its
  // four functions ("%s.Create: function with name '%s' in DLL '%s' not found").
  TDLLScriptClass(const std::string& fileName, int32_t classIndex);
  // Closes this class's handle of the library.
  ~TDLLScriptClass() override;
  TDLLScriptClass(const TDLLScriptClass&) = delete;
  TDLLScriptClass& operator=(const TDLLScriptClass&) = delete;
  const char* ClassName() const { return "TDLLScriptClass"; }

  void* CreateScriptObject(TContextInterface& context) override;
  void DestroyScriptObject(void* handle) override;
  void CallMethod(void* handle, int32_t index, TContextInterface& context) override;
  std::string GetMethodName(int32_t index) override;

private:
  using TCreateObject = void* (*)(int32_t, TolvekContext*, const TolvekContextApi*);
  using TDestroyObject = void (*)(int32_t, void*);
  using TExecuteMethod = void (*)(int32_t, void*, int32_t, TolvekContext*, const TolvekContextApi*);
  using TGetMethodName = int32_t (*)(int32_t, int32_t, char*, int32_t);

  void* library_ = nullptr;
  int32_t classIndex_;
  TCreateObject createObject_ = nullptr;
  TDestroyObject destroyObject_ = nullptr;
  TExecuteMethod executeMethod_ = nullptr;
  TGetMethodName getMethodName_ = nullptr;
};

// "loadclass": file name -> --. Failures are script errors: "LoadScriptClass: DLL with name
// '%s' not found", "LoadScriptClass: Unable to load DLL with name '%s'", "LoadScriptClass:
// Unable to find function '%s' in DLL with name '%s'", and those of the classes' creation.
class TSLLoadClassProcedure final : public TSLInternalProcedure {
public:
  const char* ClassName() const override { return "TSLLoadClassProcedure"; }
  void Execute(TSLContext& context) override;
};

// Adds "loadclass" to the storage manager's system procedures.
void AddLoadClassProcedure(TStorageManager& storage);

}  // namespace tolvek
