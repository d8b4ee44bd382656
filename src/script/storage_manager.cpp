/*
 * Serves scripts their storage: the interpreter, the system dictionary, the class factories of the
 * Create dictionary, registered modules, storage plugins, search directories and the text coder,
 * whose decoder names sources through the ID registry. Names go first to the plugin whose prefix
 * starts them, then to the searched plugins in the order they were added. ImportIntoContext,
 * reached from the "import" procedure, binds a module as a name space of a context and hands it to
 * the debugger of the task running that context. Each manager becomes current when constructed,
 * and its destructor restores the one before it.
 */
#include "script/storage_manager.h"

#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/text_format.h"
#include "script/name_compare.h"
#include "script/interp/sl_interpreter.h"
#include "script/interp/system_dictionary.h"
#include "script/script_class_factory.h"
#include "script/tasks/script_debugger.h"
#include "script/tasks/script_task.h"
#include "script/tasks/script_task_manager.h"

namespace tolvek {

namespace {

// Set by the constructor, restored by the destructor, returned by Current().
TStorageManager* current = nullptr;

// "import": str -> -- binds the module of that name as a name space of the running context.
class TSLImportProcedure final : public TSLInternalProcedure {
public:
  const char* ClassName() const override { return "TSLImportProcedure"; }
  void Execute(TSLContext& context) override {
    const std::string name = StrOperand(context, 0);
    TStorageManager* storage = context.GetStorageManager();
    if (!storage) throw EError("no storage manager serves this script");
    storage->ImportIntoContext(name, *CastObj<TSLContextImplementation>(&context));
    // The operand is dropped only after the import succeeds, so a failed import leaves it on the
    // stack.
    context.Operands().Drop();
  }
};

// The name spaces every context has from its creation; an import never replaces them.
bool IsPermanentNamespace(const std::string& name) {
  return CompareNames(name, "System") == 0 || CompareNames(name, "Create") == 0 ||
         CompareNames(name, "Global") == 0;
}

}  // namespace

TStorageManager::TStorageManager()
    : searchDirectories_(MakeRef<TSLArray>()),
      previous_(current),
      interpreter_(std::make_unique<TSLInterpreter>()),
      system_(CreateSystemDictionary()),
      modules_(MakeRef<TSLDictionary>()),
      create_(MakeRef<TSLDictionary>()),
      taskFactory_(std::make_unique<TScriptTaskFactory>()) {
  // Debug positions the text coder decodes can then be named by their registered source.
  text_.Decoder().SetSourceNameLookup(&ids_);
  // The install directory is the first search directory, so FindFile tries it right after the
  // current directory.
  AddSearchDirectory(InstallDir());
  AddSystemProcedure("import", NewObj<TSLImportProcedure>());
  // Becoming current last means a constructor that throws earlier leaves the previous manager
  // current.
  current = this;
}

TStorageManager::~TStorageManager() {
  // Only the current manager restores its predecessor; destroying any other leaves current as it
  // is.
  if (current == this) current = previous_;
}

void TStorageManager::AddSystemProcedure(const std::string& name, TSLInternalProcedure* operation) {
  TRef<TSLInternalProcedure> hold(operation);
  system_->AddObject(name, operation);
}

void TStorageManager::AnnounceScriptClass(const std::string& name,
                                          std::shared_ptr<TScriptClass> scriptClass) {
  // A second class of the same name is rejected instead of replacing the first factory.
  if (create_->Known(name))
    throw EError(StrFormat("%s.AnnounceScriptClass: class with name '%s' already announced",
                           ClassName(), name));
  TRef<TSLScriptClassFactory> factory =
      MakeRef<TSLScriptClassFactory>(name, std::move(scriptClass));
  create_->AddObject(name, factory.Get());
}

bool TStorageManager::IsScriptClassAnnounced(const std::string& name) {
  return create_->Known(name);
}

void TStorageManager::SetScriptTaskFactory(std::unique_ptr<TScriptTaskFactory> factory) {
  taskFactory_ = std::move(factory);
}

std::unique_ptr<TScriptTaskInterface> TStorageManager::CreateScriptTask() {
  // Setting a null factory through SetScriptTaskFactory makes this fail.
  if (!taskFactory_)
    throw EError(StrFormat("%s.CreateScriptTask: no ScriptClassFactory announced", ClassName()));
  return taskFactory_->CreateScriptTask();
}

TRef<TSLContextImplementation> TStorageManager::CreateContext() {
  // Every context shares this manager's system and Create dictionaries; the storage manager link
  // is how "import" finds its way back here.
  TRef<TSLContextImplementation> context = CreateScriptContext(system_.Get(), create_.Get());
  context->SetStorageManager(this);
  return context;
}

void TStorageManager::ImportIntoContext(const std::string& name,
                                        TSLContextImplementation& context) {
  TRef<TSLDictionary> module;
  std::string spaceName = name;
  // A module registered here is bound under the name as given; otherwise the object name plus
  // ".stx" is loaded and bound under its file-name part.
  const int32_t registered = modules_->IndexOfName(name);
  if (registered >= 0) {
    module = TRef<TSLDictionary>(CastObj<TSLDictionary>(modules_->GetObjAtIndex(registered)));
  } else {
    const std::string objectName = name + ".stx";
    if (!ObjectExists(objectName))
      throw EError(StrFormat("%s.ImportIntoContext: No storage object with name:", ClassName()) +
                   name + " found");
    // Read with the context's debug flag, not the manager's own.
    TRef<TSLStorageObject> object(GetObject(objectName, saRead, context.GetDebug()));
    module = TRef<TSLDictionary>(CastObj<TSLDictionary>(object->GetData()));
    spaceName = std::string(FileNamePart(name));
  }
  TSLDictionary& spaces = context.GetNamespaces();
  const int32_t bound = spaces.IndexOfName(spaceName);
  // Importing the same module object again under the same name does nothing, and the debugger is
  // not told again.
  if (bound >= 0 && spaces.GetObjAtIndex(bound) == module.Get()) return;
  // A module imported again (by a second procedure of the script, or after its file changed)
  // takes the place of the earlier binding; the context's own name spaces stay.
  if (bound >= 0 && !IsPermanentNamespace(spaceName)) spaces.RemoveObject(spaceName);
  context.AddNamespace(spaceName, module.Get());
  SourceLoaded(context, module.Get());
}

void TStorageManager::SourceLoaded(TSLContext& context, TSLObject* value) {
  // Only a debugging context that belongs to a task needs the notice.
  if (!context.GetDebug() || !context.GetOwningTask()) return;
  // The context knows its task only as what it aborts (a base the task keeps private, which no
  // cast reaches); the task manager knows every task with its context and debugger.
  TScriptTaskManager& tasks = TScriptTaskManager::Instance();
  // The first busy task running this context ends the search, whether or not it has a debugger.
  for (int32_t i = 0; i < tasks.TaskCount(); ++i) {
    TScriptTaskInterface* task = tasks.TaskAt(i);
    if (!task || !task->IsBusy() || task->GetContext() != &context) continue;
    if (TScriptDebugger* debugger = task->GetDebugger()) debugger->AddSource(value);
    return;
  }
}

TStorageManager* TStorageManager::Current() noexcept { return current; }

TStoragePluginInterface* TStorageManager::PluginForPrefix(const std::string& name,
                                                          std::string& rest) const {
  // Plugins are tried in the order added and the first whose prefix starts the name wins. Example:
  // with prefix "a:" added before "a:b:", "a:b:x" goes to the first with rest "b:x".
  for (const auto& plugin : plugins_) {
    std::string prefix = plugin->GetPrefix();
    if (name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      rest = name.substr(prefix.size());
      return plugin.get();
    }
  }
  return nullptr;
}

TSLStorageObject* TStorageManager::GetObject(const std::string& name) {
  // Both short forms use the manager's own debug flag.
  return GetObject(name, saRead, debug_);
}

TSLStorageObject* TStorageManager::GetObject(const std::string& name, TStorageAccess access) {
  return GetObject(name, access, debug_);
}

TSLStorageObject* TStorageManager::GetObject(const std::string& name, TStorageAccess access,
                                             bool debug) {
  std::string rest;
  // A prefixed name goes to its plugin without the prefix, and the searched plugins are not tried
  // after it.
  if (TStoragePluginInterface* plugin = PluginForPrefix(name, rest))
    return plugin->GetObject(rest, access, debug);
  // An unprefixed name goes to the first searched plugin that reports it exists.
  for (TStoragePluginInterface* plugin : searchPlugins_)
    if (plugin->Exists(name)) return plugin->GetObject(name, access, debug);
  throw EError(StrFormat("%s.GetObject: object with name '%s' not found", ClassName(), name));
}

TSLStorageObject* TStorageManager::CreateObject(const std::string& name) {
  std::string rest;
  if (TStoragePluginInterface* plugin = PluginForPrefix(name, rest))
    return plugin->CreateObject(rest);
  for (TStoragePluginInterface* plugin : searchPlugins_)
    if (plugin->CanCreate(name)) return plugin->CreateObject(name);
  throw EError(StrFormat("%s.CreateObject: could not create object '%s'", ClassName(), name));
}

bool TStorageManager::ObjectExists(const std::string& name) {
  std::string rest;
  if (TStoragePluginInterface* plugin = PluginForPrefix(name, rest)) return plugin->Exists(rest);
  for (TStoragePluginInterface* plugin : searchPlugins_)
    if (plugin->Exists(name)) return true;
  return false;
}

std::string TStorageManager::FindFile(const std::string& name) const {
  if (name.empty()) return {};
  // An absolute name is only checked; a relative one tries the current directory, then each search
  // directory in the order added.
  if (IsAbsoluteName(name)) return FileExists(name) ? NativePath(name) : std::string();
  std::string candidate = CurrentDir() + name;
  if (FileExists(candidate)) return NativePath(candidate);
  for (int32_t i = 0; i < searchDirectories_->GetCount(); ++i) {
    candidate = searchDirectories_->GetStrAtIndex(i) + name;
    if (FileExists(candidate)) return NativePath(candidate);
  }
  return {};
}

void TStorageManager::AddSearchDirectory(const std::string& dir) {
  std::string withSeparator = dir;
  // FindFile joins directory and name by plain concatenation, hence the separator; an empty
  // directory becomes "/".
  if (withSeparator.empty() || (withSeparator.back() != '/' && withSeparator.back() != '\\'))
    withSeparator += '/';
  // Storing at the index equal to the count appends.
  searchDirectories_->SetStrAtIndex(searchDirectories_->GetCount(), withSeparator);
}

void TStorageManager::AddPlugin(std::unique_ptr<TStoragePluginInterface> plugin, bool searched) {
  // plugins_ owns every plugin; searchPlugins_ only points to those also tried for unprefixed
  // names, so it depends on plugins_ keeping them.
  if (searched) searchPlugins_.push_back(plugin.get());
  plugins_.push_back(std::move(plugin));
}

TSLObject* TStorageManager::StrToObj(const std::string& text) {
  // Decodes with the manager's own debug flag.
  return text_.StrToObj(text, debug_).AutoRelease();
}

std::string TStorageManager::ObjToStr(TSLObject* value) { return text_.ObjToStr(value); }

TRef<TSLObject> TStorageManager::DecodeFrom(TSLCharStream& stream, bool debug) {
  TRef<TSLLookaheadStream> input = MakeRef<TSLLookaheadStream>(&stream);
  TRef<TSLObject> value = text_.Decoder().DecodeObject(*input, debug);
  // Detaches the caller's stream from the lookahead wrapper before returning.
  input->SetStream(nullptr);
  return value;
}

}  // namespace tolvek
