// Devices and their services with small fake services: the manager's registers and texts,
// device variables, creating services from profiles, the start walk with its passes and the
// dependency rule, the stop walk, completions that free their device, and service failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/program_registry.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/device_service.h"
#include "kernel/error_report.h"
#include "kernel/scheduler.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "script/object_text.h"
#include "script/sl_array.h"
#include "script/sl_scalar.h"
#include "../support/recording_ports.h"

namespace tolvek {
namespace {

using testing::TRecordingLog;

// Runs `action` and expects an EError with exactly `message`; no exception adds a failure, and any
// other exception type passes through to the test.
template <typename F>
void ExpectError(F&& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const EError& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

// What the fake services were asked to do, in order.
std::vector<std::string> gCalls;

// A service whose behaviour comes from its profile: "Needs" (names of services it needs),
// "Mode" for starting: "Sync" (default: started at once), "Async" (Starting, waits for the
// test), "Instant" (reports Started from inside Start and still asks to wait), "Never", "Fail",
// "Throw", "Stopping"; "StopMode": "Sync" or "Async".
class TFakeService : public TDeviceService {
public:
  using TDeviceService::TDeviceService;
  const char* ClassName() const override { return "TFakeService"; }

  // False when the device does not yet list the service under its name at Init time.
  void Init() override {
    listedAtInit = Device().HasService(Name());
    gCalls.push_back("init " + Name());
  }

  // The mode is checked before the needs: Never leaves the state unchanged so a later pass calls
  // Start again, Fail sets ssError, Throw lets the exception escape into the device's task, and
  // Stopping sets a state the walk does not accept.
  void Start(bool& wait) override {
    gCalls.push_back("start " + Name());
    const std::string mode = Setting("Mode", "Sync");
    if (mode == "Never") return;
    if (mode == "Fail") return SetState(ssError);
    if (mode == "Throw") throw EError("fake start failure");
    if (mode == "Stopping") return SetState(ssStopping);
    // Each name under "Needs" becomes a need whose text is the message the device logs when that
    // partner is missing.
    std::vector<TServiceNeed> needs;
    if (Profile()->Known("Needs")) {
      auto* names = CastObj<TSLArray>(Profile()->GetObjWithName("Needs"));
      for (int32_t i = 0; i < names->GetCount(); ++i)
        needs.push_back({names->GetStrAtIndex(i), "couldn't start fake service: " + names->GetStrAtIndex(i) +
                                                      " not found"});
    }
    // When NeedServices answers false the state is left as it is; the tests show a missing partner
    // ending in error with its message logged, and a partner still starting leading to another try
    // in a later pass.
    if (!NeedServices(needs)) return;
    if (mode == "Async") {
      // Only a stopped service moves to Starting; a repeated call leaves a service that is already
      // starting alone.
      if (State() == ssStopped) SetState(ssStarting);
      wait = true;
      return;
    }
    SetState(ssStarted);
    // Reports Started and still asks to wait, which the walk must not stall on.
    if (mode == "Instant") wait = true;
  }

  // Async stop: the first call sets ssStopping and asks to wait; a later call while stopping
  // leaves the state for the test to set. Sync stop sets ssStopped unless the service is already
  // stopping.
  void Stop(bool& wait) override {
    gCalls.push_back("stop " + Name());
    if (Setting("StopMode", "Sync") == "Async" && State() != ssStopping) {
      SetState(ssStopping);
      wait = true;
      return;
    }
    if (State() != ssStopping) SetState(ssStopped);
  }

  void Kill() override { SetState(ssStopped); }

  // Answers only Firmware and ServiceName and leaves `handled` unset for every other name, which
  // GetServiceInfo then answers itself (ServiceStatus, DeviceName) or with empty text, as the
  // information test shows.
  void GetInfo(const std::string& name, std::string& value, bool& handled) override {
    if (name == "Firmware" || name == "ServiceName") {
      value = name == "Firmware" ? "1.2" : "own name";
      handled = true;
    }
  }

  // True until Init records otherwise, so a false value proves Init ran and saw the device without
  // this service.
  bool listedAtInit = true;

private:
  // Reads a string setting from the service's profile, or answers `fallback` when the key is
  // absent.
  std::string Setting(const char* key, const char* fallback) const {
    return Profile()->Known(key) ? Profile()->GetStrWithName(key) : fallback;
  }
};

// A service that looks its partners up by kind.
class TPartnerProbe : public TFakeService {
public:
  using TFakeService::TFakeService;
  using TDeviceService::Partner;
};

// QuarvoOnline lists seven entries, of which only TalkService, Status and ModuleService can be
// made: an unregistered class, a missing profile path, a case duplicate of TalkService and an
// entry without a name each end in a logged error. Plain's 'online' is lower case; Archived's
// DevVars override the DeviceType text; BadVars gives DevVars as a string.
constexpr const char* kDevices = R"(
[D
  /Profiles [D
    /QuarvoOnline [D
      /DeviceType 'Online'
      /DevVars [D /Vendor 'Quarvo' /Axes 2 ]
      /Services [A
        [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
        [D /Name 'Status' /Profile 'Devices\ServiceProfiles\NeedsModule' ]
        [D /Name 'Broken' /Profile 'Devices\ServiceProfiles\Unregistered' ]
        [D /Name 'Lost' /Profile 'Devices\ServiceProfiles\Nowhere' ]
        [D /Name 'ModuleService' /Profile 'Devices\ServiceProfiles\Module' ]
        [D /Name 'talkservice' /Profile 'Devices\ServiceProfiles\Talk' ]
        [D /Profile 'Devices\ServiceProfiles\Talk' ]
      ]
    ]
    /Plain [D /DeviceType 'online' /Services [A ] ]
    /Bare [D ]
    /Archived [D /DeviceType 'Archive' /DevVars [D /DeviceType 'Custom' ] ]
    /BadVars [D /DevVars 'Vendor' ]
  ]
  /ServiceProfiles [D
    /Talk [D /Name 'FakeService' ]
    /Module [D /Name 'fakeservice' ]
    /NeedsModule [D /Name 'FakeService' /Needs [A 'ModuleService' ] ]
    /Unregistered [D /Name 'NoSuchService' ]
  ]
]
)";

// Each test gets a fresh scheduler, log, error handler, registry with the devices above, and a
// manager with FakeService registered.
class DeviceTest : public ::testing::Test {
protected:
  DeviceTest() {
    gCalls.clear();
    SetDebugLog(&log);
    // Reports from the kernel's error handler, such as exceptions escaping a task, are collected
    // in kernelReports.
    previousHandler = MxSetErrorHandler([this](const std::string& caption, const std::string& message) {
      kernelReports.push_back(caption + ": " + message);
    });
    configuration.SetKey("Devices", StrToObj(kDevices).Get());
    manager = std::make_unique<TDeviceManager>(configuration);
    manager->RegisterDeviceService("FakeService", DeviceServiceClass<TFakeService>());
  }
  // Destroys the manager first, while this test's log and error handler are still installed, then
  // restores the previous ones.
  ~DeviceTest() override {
    manager.reset();
    MxSetErrorHandler(previousHandler);
    SetDebugLog(nullptr);
  }

  // Runs slices until no task is ready (a bounded number, so a spinning task fails the test).
  void Settle() {
    // At most 10000 steps; a task that is still ready after that makes the expectation below fail.
    for (int i = 0; i < 10000 && scheduler.ReadyCount() > 0; ++i) scheduler.Step();
    EXPECT_EQ(scheduler.ReadyCount(), 0u) << "a task keeps running";
  }

  // A service profile from its text, kept alive for the test.
  TSLDictionary* Profile(const std::string& text) {
    profiles.push_back(StrToObj(text));
    return CastObj<TSLDictionary>(profiles.back().Get());
  }

  TFakeService& AddService(TDevice& device, const std::string& name, const std::string& settings = "") {
    // Wraps `settings` into a FakeService profile: "/Mode 'Never' " gives "[D /Name 'FakeService'
    // /Mode 'Never' ]"; the trailing space in the settings keeps them apart from the closing
    // bracket.
    return static_cast<TFakeService&>(device.CreateService(name, Profile("[D /Name 'FakeService' " + settings + "]")));
  }

  // Starts the device's services and runs the walk to its end; answers how often the
  // completion ran.
  int StartAndSettle(TDevice& device) {
    int completions = 0;
    // The completion only counts its runs; the walk itself advances during Settle.
    device.StartupServices([&](TDevice&) { ++completions; });
    Settle();
    return completions;
  }

  // Keeps the recorded calls that begin with `prefix`: rfind at position 0 only matches at the
  // start, so "start" finds every start and "start Late" only that service's starts.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : gCalls)
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }

  // Drives the devices' walks; Settle and the tests' single Steps run its slices.
  TMxScheduler scheduler;
  TRecordingLog log;
  TMxErrorHandler previousHandler;
  std::vector<std::string> kernelReports;
  TProgramRegistry configuration;
  std::unique_ptr<TDeviceManager> manager;
  std::vector<TRef<TSLObject>> profiles;
};

// Devices are kept sorted by name ignoring case (box1 before BOX2 although made later), and device
// and service lookups ignore case.
TEST_F(DeviceTest, ManagerKeepsDevicesAndClassesByNameWithoutRegardToCase) {
  TDevice& box2 = manager->CreateDevice("BOX2", "Plain");
  TDevice& box1 = manager->CreateDevice("box1", "Bare");
  EXPECT_EQ(manager->DeviceCount(), 2);
  EXPECT_EQ(&manager->GetDeviceAtIndex(0), &box1) << "sorted by name";
  EXPECT_EQ(&manager->GetDeviceAtIndex(1), &box2);
  EXPECT_EQ(&manager->GetDevice("BOX1"), &box1);
  EXPECT_TRUE(manager->DeviceExists("Box2"));
  // An unknown device answers false here instead of throwing.
  EXPECT_FALSE(manager->DeviceHasService("BOX3", "TalkService"));
  EXPECT_FALSE(manager->DeviceHasService("BOX2", "TalkService"));
  AddService(box2, "TalkService");
  EXPECT_TRUE(manager->DeviceHasService("box2", "talkservice"));
  EXPECT_EQ(&manager->GetDeviceService("BOX2", "TALKSERVICE"), &box2.GetService("TalkService"));

  // "Box1" collides with "box1", since names are compared without regard to case.
  ExpectError([&] { manager->CreateDevice("Box1", "Plain"); },
              "TDeviceManager.CreateDevice: device with name 'Box1' already exists");
  ExpectError([&] { manager->CreateDevice("BOX3", "Nothing"); },
              "TDeviceManager.CreateDevice: profile with name 'Nothing' doesn't exist");
  ExpectError([&] { manager->GetDevice("BOX3"); }, "TDeviceManager.GetDevice: device with name 'BOX3' not found");
  ExpectError([&] { manager->GetDeviceService("BOX3", "TalkService"); },
              "TDeviceManager.GetDevice: device with name 'BOX3' not found");
  ExpectError([&] { manager->GetDeviceService("BOX1", "TalkService"); },
              "TDevice.GetService: service with name 'TalkService' not found");
  ExpectError([&] { manager->GetDeviceAtIndex(2); }, "TDeviceManager.GetDeviceAtIndex: index out of bounds");
  ExpectError([&] { manager->GetDeviceAtIndex(-1); }, "TDeviceManager.GetDeviceAtIndex: index out of bounds");
  ExpectError([&] { manager->RegisterDeviceService("fakeSERVICE", DeviceServiceClass<TFakeService>()); },
              "TDeviceManager.RegisterDeviceService: service with name 'fakeSERVICE' already registered");
  ExpectError([&] { manager->GetServiceClass("TalkService"); },
              "TDeviceManager.GetServiceClass: a service with name 'TalkService' ist not registered");
  ExpectError([&] { AddService(box2, "talkSERVICE"); },
              "TDevice.CreateService: device 'BOX2' has already a service with name 'talkSERVICE'");

  // Deleting drops the device from the count and from name lookup.
  manager->DeleteDevice(&box1);
  TDevice* unknown = reinterpret_cast<TDevice*>(&configuration);
  manager->DeleteDevice(unknown);  // not listed: ignored
  EXPECT_EQ(manager->DeviceCount(), 1);
  EXPECT_FALSE(manager->DeviceExists("BOX1"));
}

// A Devices section without Profiles still makes a manager that refuses every device; a registry
// without a Devices key makes the constructor throw.
TEST_F(DeviceTest, ADevicesSectionWithoutProfilesRefusesDevices) {
  TProgramRegistry bare;
  bare.SetKey("Devices", StrToObj("[D ]").Get());
  TDeviceManager empty(bare);
  ExpectError([&] { empty.CreateDevice("BOX1", "QuarvoOnline"); },
              "TDeviceManager.CreateDevice: no device profiles defined in registry");
  TProgramRegistry none;
  EXPECT_THROW(TDeviceManager{none}, EError);
}

// A failed CreateDevice leaves no device, no extra tree item and no open update.
TEST_F(DeviceTest, AProfileTheDeviceCannotReadLeavesNothingBehind) {
  const int items = manager->TreeModel().ItemCount();
  EXPECT_THROW(manager->CreateDevice("BOX1", "BadVars"), EInvalidCast);
  EXPECT_EQ(manager->DeviceCount(), 0);
  EXPECT_EQ(manager->TreeModel().ItemCount(), items);
  EXPECT_EQ(manager->TreeModel().UpdateCount(), 0) << "the bracket is closed on failure too";
}

// Reads the installation's Halvic.ini from the source tree, three directories above the test data
// directory, and registers the fake class under every service name its profiles use.
TEST_F(DeviceTest, TheDemoInstallationsProfilesCreateTheirServicesInOrder) {
  const auto source = std::filesystem::path(TOLVEK_TEST_DATA_DIR).parent_path().parent_path().parent_path();
  std::ifstream file(source / "install/Archives/Config/Halvic.ini");
  ASSERT_TRUE(file.good());
  std::stringstream text;
  text << file.rdbuf();
  TProgramRegistry demo;
  TRef<TSLObject> root = StrToObj(text.str());
  auto* sections = CastObj<TSLDictionary>(root.Get());
  // Each top-level section of the file becomes a registry key of the same name.
  for (int32_t i = 0; i < sections->GetCount(); ++i)
    demo.SetKey(sections->GetNameAtIndex(i), sections->GetObjAtIndex(i));
  TDeviceManager demoManager(demo);
  for (const char* name : {"ModuleService", "TalkService", "StatusService", "ParameterService", "OsciService",
                           "LoaderService", "VariableService", "DataService", "CurveService", "UnitService",
                           "DriveService", "MessagesService", "AxoService", "ProfileService"})
    demoManager.RegisterDeviceService(name, DeviceServiceClass<TFakeService>());

  TDevice& online = demoManager.CreateDevice("BOX1", "QuarvoOnline");
  online.CreateServices();
  // No errors logged: every entry of the online profile produced its service.
  EXPECT_TRUE(log.Lines.empty());
  // Services are created in profile order, TalkService first and ProfileService last.
  ASSERT_EQ(online.ServiceCount(), 13);
  EXPECT_EQ(online.ServiceAt(0).Profile()->GetStrWithName("Name"), "TalkService");
  EXPECT_EQ(online.ServiceAt(12).Profile()->GetStrWithName("Name"), "ProfileService");
  EXPECT_EQ(online.GetDeviceVar("Vendor"), "Quarvo");
  EXPECT_EQ(StartAndSettle(online), 1);
  EXPECT_EQ(online.DeviceState(), dsStarted);

  // The Axo drive's profile carries the controller's service and the services it needs.
  TDevice& axo = demoManager.CreateDevice("AXO1", "AxoOnline");
  axo.CreateServices();
  ASSERT_EQ(axo.ServiceCount(), 6);
  EXPECT_EQ(axo.ServiceAt(5).Profile()->GetStrWithName("Name"), "AxoService");

  TDevice& offline = demoManager.CreateDevice("BOX2", "QuarvoOffline");
  offline.CreateServices();
  // The offline profile gives a device of type dtOffline with seven services.
  EXPECT_EQ(offline.DeviceType(), dtOffline);
  EXPECT_EQ(offline.ServiceCount(), 7);
}

// The tree root is "Project" with image 13; each device gets a child item with its name, image 87
// and the device as owner.
TEST_F(DeviceTest, DevicesHangUnderTheProjectRootAndAnswerTheirVariables) {
  TModelItem& root = manager->TreeModel().Root();
  EXPECT_EQ(root.Caption(), "Project");
  EXPECT_EQ(root.ImageIndex(), 13);

  TDevice& online = manager->CreateDevice("BOX1", "QuarvoOnline");
  TDevice& plain = manager->CreateDevice("BOX2", "Plain");
  TDevice& archived = manager->CreateDevice("BOX3", "Archived");
  EXPECT_EQ(online.DeviceType(), dtOnline);
  EXPECT_EQ(plain.DeviceType(), dtUnknown) << "the type compares exactly";
  EXPECT_EQ(archived.DeviceType(), dtArchive);
  ASSERT_EQ(root.ChildCount(), 3);
  EXPECT_EQ(&root.GetChild(0), &online.TreeItem());
  EXPECT_EQ(online.TreeItem().Caption(), "BOX1");
  EXPECT_EQ(online.TreeItem().ImageIndex(), 87);
  EXPECT_EQ(online.TreeItem().Owner(), &online);

  struct TCase {
    TDevice* device;
    const char* name;
    const char* value;
  } cases[] = {
      {&online, "Vendor", "Quarvo"},       {&online, "vendor", "Quarvo"},  {&online, "Axes", "2"},
      {&online, "DeviceName", "BOX1"},     {&online, "DeviceStatus", "Stopped"},
      {&online, "DeviceType", "Online"},   {&plain, "DeviceType", "Unknown"},
      {&archived, "DeviceType", "Custom"}, {&online, "PortName", ""},
  };
  // Variable names ignore case, DevVars values come back as text (Axes 2 as "2"), DeviceName,
  // DeviceStatus and DeviceType are answered by the device, and an unset PortName is empty.
  for (const TCase& c : cases) EXPECT_EQ(c.device->GetDeviceVar(c.name), c.value) << c.name;
  online.SetDeviceVar("PortName", "COM1");
  // Setting DeviceType changes only the variable's text; DeviceType() keeps the type read from the
  // profile.
  online.SetDeviceVar("DeviceType", "Offline");
  EXPECT_EQ(online.GetDeviceVar("PortName"), "COM1");
  EXPECT_EQ(online.GetDeviceVar("DeviceType"), "Offline");
  EXPECT_EQ(online.DeviceType(), dtOnline);

  // Items below a device learn its variables through the tree.
  TModelItem& below = manager->TreeModel().NewItem();
  // A child item answers the device's variables through GetText, including ones set later such as
  // PortName.
  online.TreeItem().AddChild(below);
  EXPECT_EQ(below.GetText("DeviceName"), "BOX1");
  EXPECT_EQ(below.GetText("PortName"), "COM1");
}

// The four broken entries are logged in profile order and none of them throws, so the three good
// services are still made.
TEST_F(DeviceTest, CreateServicesMakesEachListedServiceAndLogsTheOnesThatFail) {
  TDevice& device = manager->CreateDevice("BOX1", "QuarvoOnline");
  device.CreateServices();
  ASSERT_EQ(device.ServiceCount(), 3);
  EXPECT_EQ(device.ServiceAt(0).Name(), "TalkService");
  EXPECT_EQ(device.ServiceAt(1).Name(), "Status");
  EXPECT_EQ(device.ServiceAt(2).Name(), "ModuleService");
  // Init runs once for each service made, in profile order, and never for the entries that failed.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"init TalkService", "init Status", "init ModuleService"}));
  EXPECT_FALSE(static_cast<TFakeService&>(device.ServiceAt(0)).listedAtInit) << "Init runs before listing";
  EXPECT_EQ(device.ServiceAt(1).Profile()->GetObjWithName("Needs") != nullptr, true);
  ASSERT_EQ(log.Lines.size(), 4u);
  EXPECT_EQ(log.Lines[0],
            "***ERROR: TDeviceManager.GetServiceClass: a service with name 'NoSuchService' ist not registered");
  EXPECT_EQ(log.Lines[1], "***ERROR: TSLDictionary error: no object named Nowhere");
  EXPECT_EQ(log.Lines[2],
            "***ERROR: TDevice.CreateService: device 'BOX1' has already a service with name 'talkservice'");
  EXPECT_EQ(log.Lines[3].rfind("***ERROR: ", 0), 0u) << "an element without a name";
  EXPECT_EQ(device.ServiceAt(0).GetServiceInfo("DeviceName"), "BOX1");

  TDevice& bare = manager->CreateDevice("BOX2", "Bare");
  bare.CreateServices();
  EXPECT_EQ(bare.ServiceCount(), 0);
  EXPECT_EQ(bare.GetDeviceVar("DeviceType"), "Unknown");
}

// Checks what a service answers for information names, how each state is named, and how a service
// finds its partners.
TEST_F(DeviceTest, ServicesAnswerTheirInformation) {
  TDevice& device = manager->CreateDevice("BOX1", "Plain");
  TFakeService& service = AddService(device, "Talk");
  struct TCase {
    const char* name;
    const char* value;
  } cases[] = {
      {"Firmware", "1.2"}, {"ServiceName", "own name"}, {"ServiceStatus", "Stopped"},
      {"DeviceName", "BOX1"}, {"Other", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(service.GetServiceInfo(c.name), c.value) << c.name;
  // State 9 is outside the known states and is named "Unknown".
  for (uint8_t state : std::vector<uint8_t>{ssStarting, ssStarted, ssStopping, ssError, 9}) {
    service.SetState(state);
    EXPECT_EQ(service.GetServiceInfo("ServiceStatus"), ServiceStateName(state));
  }
  EXPECT_EQ(ServiceStateName(9), "Unknown");

  manager->RegisterDeviceService("ProbeService", DeviceServiceClass<TPartnerProbe>());
  auto& probe = static_cast<TPartnerProbe&>(device.CreateService("Probe", Profile("[D /Name 'ProbeService' ]")));
  // Partner looks the service up by name without regard to case and casts it to the requested
  // kind: the wrong kind throws EInvalidCast, an unknown name the device's "not found" error.
  EXPECT_EQ(&probe.Partner<TFakeService>("talk"), &service);
  EXPECT_THROW(probe.Partner<TPartnerProbe>("Talk"), EInvalidCast);
  ExpectError([&] { probe.Partner<TFakeService>("Units"); }, "TDevice.GetService: service with name 'Units' not found");
}

// With no services the walk still needs one slice to reach dsStarted, and the completion runs only
// in a later slice, not inside that step.
TEST_F(DeviceTest, AnEmptyServiceListStartsInOneSlice) {
  TDevice& device = manager->CreateDevice("BOX1", "Plain");
  device.CreateServices();
  Settle();
  int completions = 0;
  device.StartupServices([&](TDevice& done) {
    EXPECT_EQ(&done, &device);
    ++completions;
  });
  EXPECT_EQ(device.DeviceState(), dsStarting);
  scheduler.Step();
  EXPECT_EQ(device.DeviceState(), dsStarted);
  EXPECT_EQ(completions, 0);
  Settle();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(device.GetDeviceVar("DeviceStatus"), "Started");
}

// Pass one starts TalkService, tries Status (ModuleService not started yet) and starts
// ModuleService; pass two starts Status.
TEST_F(DeviceTest, AServiceListedBeforeTheOneItNeedsStartsInTheSecondPass) {
  TDevice& device = manager->CreateDevice("BOX1", "QuarvoOnline");
  device.CreateServices();  // TalkService, Status (needs ModuleService), ModuleService
  log.Lines.clear();         // the profile's broken elements
  EXPECT_EQ(StartAndSettle(device), 1);
  EXPECT_EQ(device.DeviceState(), dsStarted);
  for (int i = 0; i < device.ServiceCount(); ++i) EXPECT_EQ(device.ServiceAt(i).State(), ssStarted);
  // Status is called twice and every other service once, so a started service is not called again
  // in later passes.
  EXPECT_EQ(Calls("start"),
            (std::vector<std::string>{"start TalkService", "start Status", "start ModuleService", "start Status"}));
  EXPECT_EQ(device.PassCount(), 2) << "a second pass started Status, a third found nothing to do";
  EXPECT_TRUE(log.Lines.empty());
}

// Stubborn never changes state; with three services the walk gives up after 3 + 2 = 5 passes, sets
// Stubborn and Late (which needs it) to ssError and logs both.
TEST_F(DeviceTest, ANeverStartingServiceIsReportedAfterServiceCountPlusTwoPasses) {
  TDevice& device = manager->CreateDevice("BOX1", "Plain");
  AddService(device, "TalkService");
  AddService(device, "Stubborn", "/Mode 'Never' ");
  AddService(device, "Late", "/Needs [A 'Stubborn' ] ");
  EXPECT_EQ(StartAndSettle(device), 1);
  EXPECT_EQ(device.DeviceState(), dsStarted) << "only the Talk and the module service stop a device";
  EXPECT_EQ(Calls("start Stubborn").size(), 5u) << "3 services + 2 passes";
  EXPECT_EQ(Calls("start Late").size(), 5u);
  EXPECT_EQ(Calls("start TalkService").size(), 1u);
  EXPECT_EQ(device.GetService("Stubborn").State(), ssError);
  EXPECT_EQ(device.GetService("Late").State(), ssError);
  EXPECT_EQ(device.GetService("TalkService").State(), ssStarted);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"***ERROR: Service Stubborn not started!",
                                                  "***ERROR: Service Late not started!"}));
}

// Units needs ModuleService, which is still starting, and TalkService, which does not exist; the
// missing one turns Units into an error at once, while the walk waits on ModuleService before
// reaching Drive.
TEST_F(DeviceTest, AMissingPartnerIsAFinalErrorWithItsLine) {
  TDevice& device = manager->CreateDevice("BOX1", "Plain");
  AddService(device, "Units", "/Needs [A 'ModuleService' 'TalkService' ] ");
  AddService(device, "ModuleService", "/Mode 'Async' ");
  AddService(device, "Drive");
  device.StartupServices(nullptr);
  Settle();
  EXPECT_EQ(device.DeviceState(), dsStarting) << "the module service is still starting";
  EXPECT_EQ(device.GetService("Units").State(), ssError)
      << "a missing partner counts even while another is merely late";
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"***ERROR: couldn't start fake service: TalkService not found"}));
  EXPECT_EQ(device.GetService("Drive").State(), ssStopped);

  // Once the awaited service reports Started, the walk goes on to Drive and finishes without
  // calling Units again.
  device.GetService("ModuleService").SetState(ssStarted);
  Settle();
  EXPECT_EQ(device.DeviceState(), dsStarted);
  EXPECT_EQ(device.GetService("Drive").State(), ssStarted);
  EXPECT_EQ(Calls("start Units").size(), 1u) << "a service in error is passed over";
}

// The walk stops after TalkService asks to wait and only goes on when that service changes state.
TEST_F(DeviceTest, TheWalkWaitsForAnAsynchronousServiceAndIgnoresOthersReports) {
  TDevice& device = manager->CreateDevice("BOX1", "Plain");
  AddService(device, "TalkService", "/Mode 'Async' ");
  TFakeService& other = AddService(device, "Other");
  TFakeService& instant = AddService(device, "Instant", "/Mode 'Instant' ");
  int completions = 0;
  device.StartupServices([&](TDevice&) { ++completions; });
  Settle();
  EXPECT_EQ(device.DeviceState(), dsStarting);
  EXPECT_EQ(Calls("start"), (std::vector<std::string>{"start TalkService"}));

  other.SetState(ssStarting);  // not the service the walk waits for
  Settle();
  // Still one start call, so the other service's state changes did not advance the walk.
  EXPECT_EQ(Calls("start").size(), 1u);
  other.SetState(ssStopped);

  device.GetService("TalkService").SetState(ssStarted);
  Settle();
  EXPECT_EQ(device.DeviceState(), dsStarted)
      << "a service that reports Started from inside Start while asking to wait does not stall the walk";
  EXPECT_EQ(instant.State(), ssStarted);
  EXPECT_EQ(completions, 1);
}

// A failing talk or module service, matched without regard to case, puts the device into dsError
// with one completion; after that a new start is refused.
TEST_F(DeviceTest, ATalkServiceInErrorPutsTheDeviceIntoErrorWithOneCompletion) {
  for (const char* failing : {"TalkService", "moduleservice"}) {
    gCalls.clear();
    TDevice& device = manager->CreateDevice(std::string("BOX ") + failing, "Plain");
    AddService(device, "Units");
    AddService(device, failing, "/Mode 'Fail' ");
    AddService(device, "Drive");
    EXPECT_EQ(StartAndSettle(device), 1) << failing;
    EXPECT_EQ(device.DeviceState(), dsError);
    EXPECT_EQ(device.GetDeviceVar("DeviceStatus"), "Error");
    EXPECT_EQ(Calls("start Drive").size(), 1u) << "the failure is seen when the next pass reaches it";
    ExpectError([&] { device.StartupServices(nullptr); }, "TDevice.StartupServices: device not ready");
  }
  // Status failing does not stop the walk, so Drive still starts and the device reaches dsStarted.
  TDevice& device = manager->CreateDevice("BOX3", "Plain");
  AddService(device, "Status", "/Mode 'Fail' ");
  AddService(device, "Drive");
  StartAndSettle(device);
  EXPECT_EQ(device.DeviceState(), dsStarted) << "other services in error do not stop the walk";
  EXPECT_EQ(device.GetService("Drive").State(), ssStarted);
}

// A device that was never started refuses a stop; the stop walk calls services from the last to
// the first.
TEST_F(DeviceTest, TheStopWalkGoesBackToFrontAndWaitsForAsynchronousStops) {
  TDevice& device = manager->CreateDevice("BOX1", "Plain");
  ExpectError([&] { device.ShutDownServices(nullptr); }, "TDevice.ShutDownServices: device not ready");
  AddService(device, "TalkService", "/StopMode 'Async' ");
  AddService(device, "ModuleService");
  AddService(device, "Status", "/Mode 'Fail' ");
  StartAndSettle(device);
  ASSERT_EQ(device.DeviceState(), dsStarted);
  ExpectError([&] { device.StartupServices(nullptr); }, "TDevice.StartupServices: device not ready");

  int completions = 0;
  device.ShutDownServices([&](TDevice&) { ++completions; });
  Settle();
  // TalkService asked to wait, so the device stays in dsStopping until the test stops it.
  EXPECT_EQ(device.DeviceState(), dsStopping);
  EXPECT_EQ(Calls("stop"), (std::vector<std::string>{"stop Status", "stop ModuleService", "stop TalkService"}));
  device.GetService("TalkService").SetState(ssStopped);
  Settle();
  EXPECT_EQ(device.DeviceState(), dsStopped);
  EXPECT_EQ(completions, 1);
  // The failed Status service is stopped as well.
  for (int i = 0; i < device.ServiceCount(); ++i) EXPECT_EQ(device.ServiceAt(i).State(), ssStopped);

  // A stopped device starts again, even from the completion of its stop walk.
  gCalls.clear();
  // A stopped device starts again; ModuleService is started once more.
  StartAndSettle(device);
  EXPECT_EQ(device.DeviceState(), dsStarted);
  EXPECT_EQ(Calls("start ModuleService").size(), 1u);
  int restarted = 0;
  // The stop's completion starts the device again, and that start's completion runs once.
  device.ShutDownServices([&](TDevice& stopped) { stopped.StartupServices([&](TDevice&) { ++restarted; }); });
  Settle();
  device.GetService("TalkService").SetState(ssStopped);
  Settle();
  EXPECT_EQ(device.DeviceState(), dsStarted);
  EXPECT_EQ(restarted, 1);
}

// Completions can free their own device: after an asynchronous stop and from inside a failing
// start walk.
TEST_F(DeviceTest, ACompletionMayDeleteItsOwnDevice) {
  TModelItem& root = manager->TreeModel().Root();
  TDevice& device = manager->CreateDevice("BOX1", "Plain");
  AddService(device, "TalkService");
  AddService(device, "ModuleService", "/StopMode 'Async' ");
  StartAndSettle(device);

  // The logout: stop inside a model update, delete the device from the completion.
  manager->TreeModel().BeginUpdate();
  bool deleted = false;
  device.ShutDownServices([&](TDevice& done) {
    manager->DeleteDevice(&done);
    manager->TreeModel().EndUpdate();
    deleted = true;
  });
  Settle();
  device.GetService("ModuleService").SetState(ssStopped);
  Settle();
  EXPECT_TRUE(deleted);
  EXPECT_EQ(manager->DeviceCount(), 0);
  // The device's item has left the tree root as well.
  EXPECT_EQ(root.ChildCount(), 0);

  // Freed from inside the start walk as well, the way a failed login ends.
  TDevice& failing = manager->CreateDevice("BOX2", "Plain");
  AddService(failing, "TalkService", "/Mode 'Fail' ");
  failing.StartupServices([&](TDevice& done) { manager->DeleteDevice(&done); });
  Settle();
  EXPECT_EQ(manager->DeviceCount(), 0);
  manager->CreateDevice("BOX3", "Plain");  // frees what the walks left behind
  // Deleting devices from inside their walks produced no kernel error reports.
  EXPECT_TRUE(kernelReports.empty());
}

// An exception thrown by a service's Start, and a service left in ssStopping during a start, both
// end up in the kernel's error handler as unhandled exceptions in the device's task.
TEST_F(DeviceTest, FailuresInsideTheWalkStopTheDevicesTask) {
  TDevice& throwing = manager->CreateDevice("BOX1", "Plain");
  AddService(throwing, "TalkService", "/Mode 'Throw' ");
  StartAndSettle(throwing);
  // The exception leaves the device in dsStarting.
  EXPECT_EQ(throwing.DeviceState(), dsStarting) << "the device stays in its state";

  TDevice& stopping = manager->CreateDevice("BOX2", "Plain");
  AddService(stopping, "Odd", "/Mode 'Stopping' ");
  StartAndSettle(stopping);
  EXPECT_EQ(kernelReports, (std::vector<std::string>{"Unhandled Exception in Task: fake start failure",
                                                      "Unhandled Exception in Task: TDevice.Work: wrong service state"}));
}

}  // namespace
}  // namespace tolvek
