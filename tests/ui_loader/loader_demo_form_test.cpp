// The "&Loader Demo" window against the simulated drive: it connects to a device's loader
// service, loads a HEX file into erased flash with its line numbers and progress, and the flash
// then holds the file's bytes; the loader's progress dialog shows the same load. With
// TOLVEK_SCREENSHOT_DIR set it saves a picture of the window there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../services/services_fixture.h"
#include "../support/drivesim_process.h"
#include "comm/block_reader.h"
#include "comm/rs_driver.h"
#include "comm/talk_server.h"
#include "devices/talk_service.h"
#include "loader/hex_file_loader.h"
#include "loader/loader_service.h"
#include "ui/loader/loader_demo_form.h"
#include "ui/loader/qt_loader_dialog.h"
#include "ui/qt_text.h"

namespace tolvek::testing {
namespace {

// Makes one QApplication on the first call and returns the same one afterwards; it is never
// deleted, so it lasts until the program ends. The offscreen platform is set only when
// QT_QPA_PLATFORM is empty, and argc and argv are static because QApplication keeps referring to
// them.
QApplication& Application() {
  static QApplication* application = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_ui_loader";
    static char* argv[] = {name, nullptr};
    auto* made = new QApplication(argc, argv);
    // Closing the form or the loader's dialog must not quit the application that later tests still
    // use.
    QApplication::setQuitOnLastWindowClosed(false);
    return made;
  }();
  return *application;
}

// One device profile, Drive, of type Online with a TalkService and a LoaderService, each naming
// its service profile by path.
constexpr const char* kDevices = R"([D
  /Profiles [D /Drive [D /DeviceType 'Online' /Services [A
    [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
    [D /Name 'LoaderService' /Profile 'Devices\ServiceProfiles\Loader' ]
  ] ] ]
  /ServiceProfiles [D /Talk [D /Name 'TalkService' ] /Loader [D /Name 'LoaderService' ] ]
])";

class LoaderDemoFormTest : public ServicesFixture {
protected:
  // Order matters: the application exists before any widget, and each loader dialog is remembered
  // in `dialog` while the loader owns it. COM1 is pointed at the simulator's device before the
  // server registers a driver for it, and services are made only after both classes are
  // registered.
  LoaderDemoFormTest() {
    Application();
    SetLoaderDialogFactory([this] {
      auto made = std::make_unique<TQtLoaderDialog>();
      dialog = made.get();
      return made;
    });
    sim = std::make_unique<TSimProcess>(std::vector<std::string>{"--baud", "115200"});
    ::setenv("TOLVEK_PORT_COM1", sim->Device().c_str(), 1);
    server = std::make_unique<TTalkServer>();
    EXPECT_TRUE(server->RegisterPort("COM1", std::make_unique<TRsDriver>(1, 115200)));
    MakeDevices(kDevices);
    devices->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices->RegisterDeviceService("LoaderService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TLoaderService>(device, profile, talkClient);
    });
    TDevice& device = devices->CreateDevice("Drive1", "Drive");
    device.SetDeviceVar("PortName", "COM1");
    device.CreateServices();
    talk = dynamic_cast<TBasicTalkService*>(&device.GetService("TalkService"));
    talk->RequestNode = server->RequestQueue().Node()->Number();
    talk->ControlNode = server->ControlQueue().Node()->Number();
    StartDevice(device);
  }

  ~LoaderDemoFormTest() override {
    // The factory's lambda captures `this`, so it is cleared first; the rest is torn down in
    // reverse of construction, devices before the server before the simulator.
    SetLoaderDialogFactory(nullptr);
    devices.reset();
    server.reset();
    sim.reset();
    ::unsetenv("TOLVEK_PORT_COM1");
  }

  // Serves Qt's event loop and the main scheduler until `condition` holds.
  bool Serve(const std::function<bool()>& condition, int timeoutMs = 60000) {
    // qWaitFor processes Qt events and polls the lambda; each poll also runs the scheduler's
    // pending work, which moves the device talk forward. False on timeout.
    return QTest::qWaitFor([&] {
      loop.ProcessPending();
      return condition();
    }, timeoutMs);
  }

  // Reads `count` bytes of the drive's memory from `address`.
  std::string ReadDrive(uint32_t address, uint32_t count) {
    TBlockReader reader(talkClient);
    reader.Put(*talk, address, count);
    reader.Execute();
    // On a non-zero result an empty string is returned, so a comparison with the expected bytes
    // fails.
    EXPECT_TRUE(Serve([&] { return !reader.IsBusy(); }));
    EXPECT_EQ(reader.Result(), 0);
    return reader.Result() == 0 ? reader.ReadBytes(count) : std::string();
  }

  // A HEX file of `records` records of 32 bytes from $810000 (each byte XORed with `key`); the
  // bytes go to `bytes`.
  std::string WriteHexFile(const std::string& name, int records, uint8_t key, std::string& bytes) {
    std::string text = ":02000004008179\r\n";
    for (int record = 0; record < records; ++record) {
      const uint16_t address = static_cast<uint16_t>(record * 32);
      // The checksum runs over the byte count (32), both address bytes and the record type 00,
      // then each data byte; for record 1 at $0020 it starts at 32+0+32 = 64.
      uint8_t sum = static_cast<uint8_t>(32 + (address >> 8) + (address & 0xFF));
      char head[16];
      std::snprintf(head, sizeof head, ":20%04X00", address);
      text += head;
      for (int b = 0; b < 32; ++b) {
        // With key 0, record 1, byte 2 is 1*5+2*3 = 11 ($0B); key $FF flips every bit, giving $F4,
        // so a file with the other key needs each bit set where this one cleared it.
        const uint8_t byte = static_cast<uint8_t>((record * 5 + b * 3) ^ key);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
        sum = static_cast<uint8_t>(sum + byte);
        bytes.push_back(static_cast<char>(byte));
      }
      char tail[8];
      // The two's complement of the low byte makes all bytes of the record add up to 0 modulo 256,
      // e.g. a sum of $40 gives $C0.
      std::snprintf(tail, sizeof tail, "%02X\r\n", static_cast<uint8_t>(-sum));
      text += tail;
    }
    // With the address record and this end record, 48 data records make a 50-line file, the last
    // line number the test expects.
    text += ":00000001FF\r\n";
    const std::string path = Root() + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
  }

  std::unique_ptr<TSimProcess> sim;
  std::unique_ptr<TTalkServer> server;
  TBasicTalkService* talk = nullptr;
  TQtLoaderDialog* dialog = nullptr;
};

TEST_F(LoaderDemoFormTest, LoadsAHexFileIntoErasedFlashWithLineNumbersAndProgress) {
  // 48 records of 32 bytes from $810000: a sector the demo drive keeps erased.
  std::string expected;
  // `expected` collects the 48*32 = 1536 bytes in address order.
  const std::string file = WriteHexFile("demo.h86", 48, 0x00, expected);

  TLoaderDemoForm form(*devices);
  form.show();
  EXPECT_EQ(form.DeviceField()->text(), QStringLiteral("Drive1")) << "the first device's name";
  EXPECT_FALSE(form.LoadButton()->isEnabled());
  QTest::mouseClick(form.ConnectButton(), Qt::LeftButton);
  EXPECT_FALSE(form.ConnectButton()->isEnabled());
  ASSERT_TRUE(form.LoadButton()->isEnabled());

  form.FileField()->setText(ToQt(file));
  QStringList lines;
  int lastProgress = -1;
  bool rising = true;
  // Wraps the handler the form put on the loader and calls it first, so the line label and
  // progress bar still update; lastProgress starts at -1 so the first percent always passes the
  // rising check.
  form.Loader().OnProgress = [&, previous = form.Loader().OnProgress](const std::string& action, int percent) {
    previous(action, percent);
    lines << ToQt(action);
    rising = rising && percent >= lastProgress;
    lastProgress = percent;
  };
  QTest::mouseClick(form.LoadButton(), Qt::LeftButton);
  ASSERT_TRUE(Serve([&] { return !form.Loader().IsLoading(); }));
  ASSERT_EQ(form.LogList()->count(), 1);
  EXPECT_EQ(form.LogList()->item(0)->text(), QStringLiteral("file successfully loaded."));
  EXPECT_EQ(lines.front(), QStringLiteral("Line Nr. 2")) << "the extended address record counts";
  EXPECT_EQ(lines.back(), QStringLiteral("Line Nr. 50"));
  EXPECT_EQ(form.LineLabel()->text(), QStringLiteral("Line Nr. 50"));
  EXPECT_TRUE(rising);
  EXPECT_EQ(form.ProgressBar()->value(), 100);
  EXPECT_EQ(ReadDrive(0x810000, static_cast<uint32_t>(expected.size())), expected);

  // The loader's own dialog showed the same load and ends with its "Close" button.
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->Form(), nullptr);
  EXPECT_EQ(dialog->Form()->windowTitle(), QStringLiteral("Load Hex-File"));
  EXPECT_EQ(dialog->Form()->ActionLine()->text(), QStringLiteral("Line Nr. 50"));
  EXPECT_EQ(dialog->Form()->Button()->text(), QStringLiteral("Close"));
  EXPECT_EQ(dialog->Form()->LogList()->item(dialog->Form()->LogList()->count() - 1)->text(),
            QStringLiteral("file successfully loaded."));

  if (const QByteArray dir = qgetenv("TOLVEK_SCREENSHOT_DIR"); !dir.isEmpty()) {
    EXPECT_TRUE(form.grab().save(QString::fromLocal8Bit(dir) + "/screenshot-loader-demo.png"));
  }

  // Other bytes at the same place would need bits that programming cleared: the drive refuses,
  // and the log says which plug-in failed and why.
  std::string other;
  // Same addresses with key $FF: every byte is the complement of the loaded one, so each bit the
  // first load cleared would have to be set again.
  form.FileField()->setText(ToQt(WriteHexFile("other.h86", 48, 0xFF, other)));
  QTest::mouseClick(form.LoadButton(), Qt::LeftButton);
  ASSERT_TRUE(Serve([&] { return !form.Loader().IsLoading(); }));
  const QString failure = form.LogList()->item(form.LogList()->count() - 1)->text();
  EXPECT_TRUE(failure.contains(QStringLiteral("*** ERROR: plugin error ***"))) << FromQt(failure);
  EXPECT_TRUE(failure.contains(QStringLiteral("WriteFlash"))) << FromQt(failure);
  EXPECT_TRUE(failure.contains(QStringLiteral("flash not erased"))) << FromQt(failure);
}

TEST_F(LoaderDemoFormTest, TheDialogsAbortButtonStopsTheLoad) {
  std::string text = ":02000004008278\r\n";
  for (int i = 0; i < 200; ++i) text += ":0400100001020304E2\r\n";
  text += ":00000001FF\r\n";
  const std::string file = Root() + "long.h86";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  TLoaderDemoForm form(*devices);
  form.Connect();
  form.FileField()->setText(ToQt(file));
  form.Load();
  ASSERT_TRUE(Serve([&] { return dialog && dialog->Form()->ActionLine()->text() == QStringLiteral("Line Nr. 20"); }));
  QTest::mouseClick(dialog->Form()->Button(), Qt::LeftButton);
  ASSERT_TRUE(Serve([&] { return !form.Loader().IsLoading(); }));
  EXPECT_EQ(form.LogList()->item(form.LogList()->count() - 1)->text(), QStringLiteral("file loading aborted by user."));
}

}  // namespace
}  // namespace tolvek::testing
