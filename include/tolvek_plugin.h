/* The interface between Tolvek and a plug-in library of script classes.
 *
 * A script loads a library with "'name' loadclass"; Tolvek finds the file through its search
 * directories ("name", "name.so"; a name ending in ".dll" finds the ".so" of the same base),
 * opens it with dlopen(RTLD_NOW | RTLD_LOCAL), asks GetClassName for the names of its classes
 * and announces every name not yet taken. Scripts then create objects with "Create:<Name>" and
 * call their methods by name; every call passes the class index as its first argument.
 *
 * Conventions:
 * - Plain C: the five functions below are exported with these names and C linkage; no C++
 *   exception may leave them (catch everything and report it with RaiseScriptError).
 * - Strings are UTF-8. A string the library hands out is copied into the caller's buffer
 *   (`text`, `capacity` bytes): at most capacity - 1 bytes and a terminating 0; the return
 *   value is the string's full length, 0 meaning the empty string (the end of a list).
 * - Operands: the script pushes a method's arguments in written order, so the last argument is
 *   popped first; results are pushed in written order.
 * - Waiting: a method that must wait sets a re-execute value, calls Wait and returns; once the
 *   wait ends (Continue, or the time-out) the method is called again with that value, finishes
 *   and sets the value back to 0. Continue may also be called later, on Tolvek's main thread,
 *   while the script still waits; the context handle stays valid while its script runs.
 * - All calls come on Tolvek's main thread.
 */
#ifndef TOLVEK_PLUGIN_H
#define TOLVEK_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TOLVEK_PLUGIN_API_VERSION 1

/* Status of the context functions. */
#define TOLVEK_OK 0
#define TOLVEK_ERROR (-1) /* wrong operand class, empty stack, or a failure of the context */

/* A running script, as Tolvek hands it to a method. */
typedef struct TolvekContext TolvekContext;

/* What a method may do with its script. Tolvek fills it; `size` is sizeof the structure as
 * Tolvek knows it, so a library built against a later version can tell which members exist.
 * Members are only ever added at the end. */
typedef struct TolvekContextApi {
  uint32_t size;
  uint32_t version;
  /* Pop the top operand, which must be of the class; on TOLVEK_ERROR nothing is popped. */
  int32_t (*PopInt64)(TolvekContext* context, int64_t* value);
  int32_t (*PopDouble)(TolvekContext* context, double* value);
  int32_t (*PopBoolean)(TolvekContext* context, int32_t* value);
  /* Copies the top string (see the string convention) and pops it; -1 when the top is no
   * string. A length of capacity or more means the copy was cut. */
  int32_t (*PopString)(TolvekContext* context, char* text, int32_t capacity);
  int32_t (*PushInt64)(TolvekContext* context, int64_t value);
  int32_t (*PushDouble)(TolvekContext* context, double value);
  int32_t (*PushBoolean)(TolvekContext* context, int32_t value);
  int32_t (*PushString)(TolvekContext* context, const char* text);
  /* The re-execute value of the method being called (0 on its first call). */
  int32_t (*GetReexec)(TolvekContext* context);
  int32_t (*SetReexec)(TolvekContext* context, int32_t value);
  /* The script waits `milliseconds` (2147483647: no time-out) for Continue. */
  int32_t (*Wait)(TolvekContext* context, int32_t milliseconds);
  int32_t (*Continue)(TolvekContext* context, int32_t argument);
  /* Runs the script operation `name` next, before the method is called again. */
  int32_t (*CallName)(TolvekContext* context, const char* name);
  /* Raises a script error with `message` that the script may catch with "tryexcept". */
  int32_t (*RaiseScriptError)(TolvekContext* context, const char* message);
} TolvekContextApi;

/* The exported functions. */
int32_t GetClassName(int32_t classIndex, char* name, int32_t capacity);
void* CreateObject(int32_t classIndex, TolvekContext* context, const TolvekContextApi* api);
void DestroyObject(int32_t classIndex, void* object);
void ExecuteMethod(int32_t classIndex, void* object, int32_t methodIndex, TolvekContext* context,
                   const TolvekContextApi* api);
int32_t GetMethodName(int32_t classIndex, int32_t methodIndex, char* name, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* TOLVEK_PLUGIN_H */
