// The table of script classes: names, classes and their order.
#include "scripthost/script_class_table.h"

#include <memory>

#include "script/classes/archive_manager_script_class.h"
#include "script/classes/storage_object_manager_script_class.h"
#include "script/storage_manager.h"
#include "scripthost/block_reader_script_class.h"
#include "scripthost/block_writer_script_class.h"
#include "scripthost/comm_script_class.h"
#include "scripthost/commissioning_report_script_class.h"
#include "scripthost/device_script_class.h"
#include "scripthost/drive_script_class.h"
#include "scripthost/event_dispatcher_script_class.h"
#include "scripthost/file_dialog_script_class.h"
#include "scripthost/form_script_class.h"
#include "scripthost/script_host_system.h"
#include "scripthost/log_file_script_class.h"
#include "scripthost/log_memo_script_class.h"
#include "scripthost/message_log_script_class.h"
#include "scripthost/oscilloscope_script_class.h"
#include "scripthost/parameter_service_script_class.h"
#include "scripthost/print_script_class.h"
#include "scripthost/talk_script_class.h"
#include "scripthost/timer_script_class.h"
#include "scripthost/unit_service_script_class.h"
#include "scripthost/variable_access_script_class.h"

namespace tolvek {

namespace {

using TMakeClass = std::shared_ptr<TScriptClass> (*)(TScriptHostSystem& system);

// A class that needs nothing of the system, and one that reaches it late.
template <class T>
std::shared_ptr<TScriptClass> Plain(TScriptHostSystem&) {
  // Plain ignores the system and builds the class with its default constructor, for classes that
  // need none of the system's parts.
  return std::make_shared<T>();
}
template <class T>
std::shared_ptr<TScriptClass> WithSystem(TScriptHostSystem& system) {
  // The class gets the holder itself, not its parts, so it can be built before the parts are set
  // and look them up when a script uses it.
  return std::make_shared<T>(system);
}

// The dispatcher is part of the holder from the start, so the class is handed the dispatcher
// directly instead of the holder.
std::shared_ptr<TScriptClass> WithEvents(TScriptHostSystem& system) {
  return std::make_shared<TEventDispatcherScriptClass>(system.EventDispatcher());
}
// Form takes the same dispatcher as the EventDispatcher row, so both classes work with the one
// dispatcher of the process.
std::shared_ptr<TScriptClass> FormWithEvents(TScriptHostSystem& system) {
  return std::make_shared<TScriptFormClass>(system.EventDispatcher());
}

// A plain function pointer per row lets the whole table be a constant array; each class object is
// made only when its row is announced.
struct TScriptClassRow {
  const char* Name;
  TMakeClass Make;
};

// The program's fixed announcement order; a class added later takes its row at its place.
const TScriptClassRow kScriptClasses[] = {
    {"ArchiveManager", &Plain<TArchiveManagerScriptClass>},
    {"BlockReader", &WithSystem<TTalkBlkRdScriptClass>},
    {"BlockWriter", &WithSystem<TTalkBlkWrScriptClass>},
    {"Comm", &WithSystem<TCommScriptClass>},
    {"Device", &WithSystem<TDeviceScriptClass>},
    {"LogFile", &Plain<TLogFileScriptClass>},
    {"LogMemo", &Plain<TLogMemoScriptClass>},
    {"ParameterService", &WithSystem<TParameterServiceScriptClass>},
    {"StorageObjectManager", &Plain<TStorageObjectManagerScriptClass>},
    {"TalkInterface", &WithSystem<TTalkScriptClass>},
    {"Timer", &Plain<TTimerScriptClass>},
    {"UnitService", &WithSystem<TUnitScriptClass>},
    {"DriveService", &WithSystem<TDriveScriptClass>},
    {"EventDispatcher", &WithEvents},
    {"Form", &FormWithEvents},
    {"FileDialog", &Plain<TFileDialogScriptClass>},
    {"PrintService", &Plain<TPrintScriptClass>},
    // Automation beyond the windows, after the classes above.
    {"VariableAccess", &WithSystem<TVariableAccessScriptClass>},
    {"Oscilloscope", &WithSystem<TOscilloscopeScriptClass>},
    {"MessageLog", &WithSystem<TMessageLogScriptClass>},
    {"CommissioningReport", &WithSystem<TCommissioningReportScriptClass>},
};

}  // namespace

void AnnounceScriptClasses(TStorageManager& storage, TScriptHostSystem& system) {
  // Each row's class is made and announced in table order. A failure leaves the loop at that row,
  // so the rows after it stay unannounced.
  for (const TScriptClassRow& row : kScriptClasses) storage.AnnounceScriptClass(row.Name, row.Make(system));
}

}  // namespace tolvek
