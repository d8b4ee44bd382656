// A plug-in library that lacks one export (chosen by the build): the "Broken" class for the
// failures of "loadclass" and of a class's creation.
#include <cstdint>
#include <cstring>

#include "tolvek_plugin.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef WITHOUT_GetClassName
EXPORT int32_t GetClassName(int32_t classIndex, char* name, int32_t capacity) {
  const char* text = classIndex == 0 ? "Broken" : "";
  std::strncpy(name, text, static_cast<size_t>(capacity));
  return static_cast<int32_t>(std::strlen(text));
}
#endif

EXPORT void* CreateObject(int32_t, TolvekContext*, const TolvekContextApi*) { return nullptr; }
EXPORT void DestroyObject(int32_t, void*) {}

#ifndef WITHOUT_ExecuteMethod
EXPORT void ExecuteMethod(int32_t, void*, int32_t, TolvekContext*, const TolvekContextApi*) {}
#endif

EXPORT int32_t GetMethodName(int32_t, int32_t, char* name, int32_t capacity) {
  if (capacity > 0) name[0] = '\0';
  return 0;
}
