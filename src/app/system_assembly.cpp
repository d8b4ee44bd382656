// The assembly table and the order it is executed in.
#include "app/system_assembly.h"

#include "runtime/program_registry.h"
#include "axo/axo_manager.h"
#include "axo/axo_service.h"
#include "comm/rs_driver.h"
#include "comm/talk_client.h"
#include "comm/talk_server.h"
#include "devices/talk_service.h"
#include "comm/tp1_driver.h"
#include "curves/curve_manager.h"
#include "curves/curve_service.h"
#include "curves/data_object.h"
#include "curves/data_service.h"
#include "curves/object_loader.h"
#include "curves/profile_service.h"
#include "devices/device_manager.h"
#include "devices/drive_service.h"
#include "devices/module_service.h"
#include "devices/status_service.h"
#include "devices/unit_manager.h"
#include "devices/unit_service.h"
#include "loader/loader_service.h"
#include "messages/messages_manager.h"
#include "messages/messages_service.h"
#include "oscilloscope/osci_manager.h"
#include "oscilloscope/osci_service.h"
#include "parameters/parameter_manager.h"
#include "parameters/parameter_service.h"
#include "platform/debug_log.h"
#include "platform/number_text.h"
#include "script/sl_dictionary.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tolvek {

// One registration of a device service class under the name device profiles use, and what is
// created right after it.
struct TSystemAssembly::TServiceRow {
  const char* Name;
  TDeviceServiceClass (TSystemAssembly::*Class)() const;
  void (TSystemAssembly::*CreateAfter)();
};

uint32_t RsBaudRate(const TCommandLine& commandLine, TProgramRegistry& configuration) {
  uint32_t baudRate = TSystemAssembly::kDefaultRsBaudRate;
  if (commandLine.HasSwitch("TP2BAUD"))
    baudRate = static_cast<uint32_t>(ParseInt(commandLine.SwitchValue("TP2BAUD")));
  TSLDictionary* communication = configuration.GetDirKey("COMMUNICATION");
  if (communication->Known("TP2BAUD")) baudRate = static_cast<uint32_t>(communication->GetInt64WithName("TP2BAUD"));
  return baudRate;
}

TSystemAssembly::TSystemAssembly(const TCommandLine& commandLine, TProgramRegistry& configuration,
                                 TLogWindowManager* logWindows)
    : logWindows_(logWindows), configuration_(&configuration) {
  mode_ = commandLine.Mode;
  baudRate_ = RsBaudRate(commandLine, configuration);

  talkServer_ = std::make_unique<TTalkServer>();
  for (int port = 1; port <= 8; ++port)
    AddPortDriver("COM" + std::to_string(port), std::make_unique<TRsDriver>(port, baudRate_));
  // The TP1 drivers share the first two lines with COM1 and COM2; the exclusive open keeps a
  // line to one of them at a time.
  AddPortDriver("OTP1", std::make_unique<TTp1Driver>(1, kTp1BaudRate));
  AddPortDriver("OTP2", std::make_unique<TTp1Driver>(2, kTp1BaudRate));

  talkClient_ = std::make_unique<TTalkClient>();
  talkClient_->RegisterStandardPatterns();

  deviceManager_ = std::make_unique<TDeviceManager>(configuration);
  RegisterServices();
}

TSystemAssembly::~TSystemAssembly() {
  // Devices close their Talk devices through the server and return actors to the client; the
  // managers go after the devices whose services use them.
  deviceManager_.reset();
  axoManager_.reset();
  osciManager_.reset();
  curveManager_.reset();
  dataTypes_.reset();
  objLoaderManager_.reset();
  variableManager_.reset();
  parameterManager_.reset();
  messagesManager_.reset();
  unitManager_.reset();
  talkClient_.reset();
  talkServer_.reset();
}

void TSystemAssembly::AddPortDriver(const std::string& name, std::unique_ptr<TPortDriver> driver) {
  TPortDriver* borrowed = driver.get();
  if (talkServer_->RegisterPort(name, std::move(driver))) portDrivers_.emplace_back(name, borrowed);
}

void TSystemAssembly::RegisterServices() {
  // The vocabulary of the device profiles, in the order the registrations and the managers
  // between them are made.
  using T = TSystemAssembly;
  static const TServiceRow kRows[] = {
      {"ModuleService", &T::ModuleServiceClass, nullptr},
      {"TalkService", &T::PlainClass<TBasicTalkService>, nullptr},
      {"StatusService", &T::TalkClientClass<TStatusService>, nullptr},
      {"ParameterService", &T::TalkClientClass<TParameterService>, nullptr},
      {"LoaderService", &T::TalkClientClass<TLoaderService>, nullptr},
      {"UnitService", &T::PlainClass<TUnitService>, &T::CreateUnitManager},
      {"DriveService", &T::PlainClass<TDriveService>, nullptr},
      {"MessagesService", &T::TalkClientClass<TMessagesService>, &T::CreateMessagesManager},
      {"VariableService", &T::TalkClientClass<TVariableService>, &T::CreateVariableManager},
      {"OsciService", &T::TalkClientClass<TOsciService>, &T::CreateOsciManager},
      {nullptr, nullptr, &T::CreateObjectManagers},
      {"DataService", &T::PlainClass<TDataService>, nullptr},
      {"CurveService", &T::PlainClass<TCurveService>, &T::CreateCurveManager},
      {"AxoService", &T::TalkClientClass<TAxoService>, &T::CreateAxoManager},
      {"ProfileService", &T::PlainClass<TProfileService>, nullptr},
      {nullptr, nullptr, &T::CreateParameterManager},
  };
  for (const TServiceRow& row : kRows) {
    if (row.Name) deviceManager_->RegisterDeviceService(row.Name, (this->*row.Class)());
    if (row.CreateAfter) (this->*row.CreateAfter)();
  }
}

template <class T>
TDeviceServiceClass TSystemAssembly::PlainClass() const {
  return DeviceServiceClass<T>();
}

template <class T>
TDeviceServiceClass TSystemAssembly::TalkClientClass() const {
  TTalkClient* client = talkClient_.get();
  return [client](TDevice& device, TSLDictionary* profile) { return std::make_unique<T>(device, profile, *client); };
}

TDeviceServiceClass TSystemAssembly::ModuleServiceClass() const {
  TTalkClient* client = talkClient_.get();
  TLogWindowManager* logWindows = logWindows_;
  return [client, logWindows](TDevice& device, TSLDictionary* profile) {
    auto service = std::make_unique<TModuleService>(device, profile, *client);
    service->SetLogWindowManager(logWindows);
    return service;
  };
}

void TSystemAssembly::CreateMessagesManager() { messagesManager_ = std::make_unique<TMessagesManager>(); }

void TSystemAssembly::CreateParameterManager() {
  parameterManager_ = std::make_unique<TParameterManager>();
  try {
    parameterManager_->LoadSettings(configuration_->GetDirKey("Parameter"));
  } catch (const std::exception&) {
    // The section is optional and only holds view settings: without it the defaults stand.
  }
  parameterManager_->RegisterStandardClasses();
}

void TSystemAssembly::CreateVariableManager() {
  variableManager_ = std::make_unique<TVariableManager>();
  try {
    variableManager_->LoadSettings(configuration_->GetDirKey("Variable"));
  } catch (const std::exception&) {
    // The section is optional and only holds view settings: without it the defaults stand.
  }
  variableManager_->RegisterStandardClasses();
}

void TSystemAssembly::CreateObjectManagers() {
  objLoaderManager_ = std::make_unique<TObjLoaderManager>();
  try {
    objLoaderManager_->LoadInfo(TObjLoaderManager::kInfoUrl);
  } catch (const std::exception& failure) {
    // Without the writers' table only writing data objects fails, each time with its reason.
    DebugError(failure.what());
  }
  dataTypes_ = std::make_unique<TEloDataTypeList>();
  dataTypes_->RegisterStandardTypes();
}

void TSystemAssembly::CreateCurveManager() {
  curveManager_ = std::make_unique<TCurveManager>();
  curveManager_->RegisterStandardWizards();
  // A table that cannot be read is shown to the user by the manager; the assembly goes on.
  curveManager_->LoadCurveTypes(TCurveManager::kCurveTypesUrl);
  curveManager_->LoadCurveInfo(TCurveManager::kCurveInfoUrl);
}

void TSystemAssembly::CreateOsciManager() {
  osciManager_ = std::make_unique<TOsciManager>();
  // The section is required: without it the start-up ends with the registry's message.
  osciManager_->LoadSettings(*configuration_->GetDirKey("Oscilloscope"));
}

void TSystemAssembly::CreateAxoManager() {
  axoManager_ = std::make_unique<TAxoManager>();
  axoManager_->LoadDefinitions();
  axoManager_->SetLanguage("English");
  // The module service checks a drive for the configurator only when the configurator is
  // the first view.
  TSLDictionary* viewInfo = nullptr;
  try {
    viewInfo = configuration_->GetDirKey("ViewInfo");
  } catch (const std::exception&) {
    return;  // the start-up reports a missing section itself
  }
  if (viewInfo->Known("Name") && viewInfo->GetStrWithName("Name") == "Axo") TAxoModuleChecks::SetCurrent(axoManager_.get());
}

void TSystemAssembly::CreateUnitManager() {
  unitManager_ = std::make_unique<TUnitManager>();
  // A file it cannot read is reported by the manager itself; the assembly goes on.
  unitManager_->LoadUnits(TUnitManager::kUnitsUrl);
}

}  // namespace tolvek
