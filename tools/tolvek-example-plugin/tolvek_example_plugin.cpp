// An example plug-in library with two script classes:
// - "Counter": "Add" (int --), "Get" (-- int), "Twice" (-- ), which doubles the count in two
//   calls: the first lets the script wait and continues it at once, the second (re-execute
//   value 1) does the work;
// - "Greeter": "Hello" (name -- text).
// Only the public header is used; no exception leaves an exported function.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "tolvek_plugin.h"

#define TOLVEK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TCounter {
  int64_t value = 0;
};

const char* const kClasses[] = {"Counter", "Greeter"};
const char* const kCounterMethods[] = {"Add", "Get", "Twice"};
const char* const kGreeterMethods[] = {"Hello"};

int32_t CopyOut(const char* text, char* buffer, int32_t capacity) {
  const int32_t length = static_cast<int32_t>(std::strlen(text));
  if (buffer && capacity > 0) {
    const int32_t n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = '\0';
  }
  return length;
}

template <size_t N>
int32_t NameAt(const char* const (&names)[N], int32_t index, char* buffer, int32_t capacity) {
  return index >= 0 && static_cast<size_t>(index) < N ? CopyOut(names[index], buffer, capacity)
                                                       : CopyOut("", buffer, capacity);
}

void CounterMethod(TCounter& counter, int32_t method, TolvekContext* context, const TolvekContextApi& api) {
  switch (method) {
    case 0: {
      int64_t amount = 0;
      if (api.PopInt64(context, &amount) != TOLVEK_OK) {
        api.RaiseScriptError(context, "Counter.Add: an integer is needed");
        return;
      }
      counter.value += amount;
      return;
    }
    case 1:
      api.PushInt64(context, counter.value);
      return;
    case 2:
      if (api.GetReexec(context) == 1) {
        counter.value *= 2;
        api.SetReexec(context, 0);
        return;
      }
      // A real library would continue later, when its work is done (on the main thread).
      api.SetReexec(context, 1);
      api.Wait(context, 2147483647);
      api.Continue(context, 0);
      return;
  }
}

void GreeterMethod(TolvekContext* context, const TolvekContextApi& api) {
  char name[128];
  const int32_t length = api.PopString(context, name, sizeof name);
  if (length < 0) {
    api.RaiseScriptError(context, "Greeter.Hello: a string is needed");
    return;
  }
  const std::string text = std::string("Hello, ") + name;
  api.PushString(context, text.c_str());
}

}  // namespace

TOLVEK_EXPORT int32_t GetClassName(int32_t classIndex, char* name, int32_t capacity) {
  return NameAt(kClasses, classIndex, name, capacity);
}

TOLVEK_EXPORT void* CreateObject(int32_t classIndex, TolvekContext*, const TolvekContextApi*) {
  if (classIndex == 0) return new (std::nothrow) TCounter();
  // A greeter keeps nothing; any handle will do.
  static int greeter;
  return &greeter;
}

TOLVEK_EXPORT void DestroyObject(int32_t classIndex, void* object) {
  if (classIndex == 0) delete static_cast<TCounter*>(object);
}

TOLVEK_EXPORT void ExecuteMethod(int32_t classIndex, void* object, int32_t methodIndex, TolvekContext* context,
                                 const TolvekContextApi* api) {
  // An older Tolvek may hand a shorter table: every member used here is in version 1.
  if (!api || api->size < sizeof(TolvekContextApi)) return;
  try {
    if (classIndex == 0)
      CounterMethod(*static_cast<TCounter*>(object), methodIndex, context, *api);
    else
      GreeterMethod(context, *api);
  } catch (...) {
    api->RaiseScriptError(context, "example plug-in: unexpected failure");
  }
}

TOLVEK_EXPORT int32_t GetMethodName(int32_t classIndex, int32_t methodIndex, char* name, int32_t capacity) {
  if (classIndex == 0) return NameAt(kCounterMethods, methodIndex, name, capacity);
  return NameAt(kGreeterMethods, methodIndex, name, capacity);
}
