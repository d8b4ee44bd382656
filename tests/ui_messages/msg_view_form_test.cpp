// The messages view on the offscreen platform, shown for the messages service of a device read
// from the simulated drive: the list after "Read messages", sorting by column, the filter
// line, clearing, the CSV export of the shown rows read back by pandas, and a view that is no
// longer shown doing nothing. With TOLVEK_SCREENSHOT set it also saves its picture there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../messages/messages_test_drive.h"
#include "comm/talk_actor.h"
#include "devices/entry_manager.h"
#include "devices/memory_tree_view.h"
#include "ui/messages/msg_view_factory.h"
#include "ui/messages/msg_view_form.h"
#include "../support/offscreen_application.h"
#include "../support/shown_views.h"

namespace tolvek::testing {
namespace {

QApplication& Application() { return OffscreenApplication("test_ui_messages"); }

using TRows = std::vector<std::vector<std::string>>;

class MsgViewForm : public MessagesDrive {
protected:
  MsgViewForm() { Application(); }

  // Logs the drive in with the view factory registered and shows the messages service's view
  // the way the tree window does.
  TMsgViewForm& Show(bool demo = false, const std::vector<std::string>& options = {}) {
    TDevice& device = demo ? ConnectDemo(options) : Connect();
    service = &Messages(device);
    EXPECT_EQ(service->TreeItem().ViewFactory(), &factory);
    view = &shown.Show(devices->TreeModel(), service->TreeItem());
    entry = shown.EntryOf(*view);
    return dynamic_cast<TMsgViewForm&>(*view);
  }

  void ReadWith(TMsgViewForm& form, const std::string& reader) {
    service->SetReaderScript(reader);
    form.ToolBar()->actions().at(0)->trigger();
    ASSERT_TRUE(RunUntil([&] { return service->ReadState() == TMessagesService::rsIdle; }));
    ASSERT_TRUE(RunUntil([&] { return form.List()->topLevelItemCount() == service->MessageCount(); }));
  }

  TMsgViewFactory factory;
  TShownViews shown{[this] { RunReady(); }};
  TEntryItem* entry = nullptr;
  TApplicationView* view = nullptr;
  TMessagesService* service = nullptr;
};

TEST_F(MsgViewForm, ListsSortsFiltersAndExports) {
  TMsgViewForm& form = Show();
  ASSERT_TRUE(form.Connected());
  EXPECT_EQ(form.ShownRows(), TRows{});
  ReadWith(form, "Reader.sct");
  const TRows decoded = {{"000000:00:02.000", "Drive", "Login"},
                        {"000000:00:01.500", "Flash", "Write refused at $0080:$1000, status 20"},
                        {"000000:00:01.000", "Drive", "Power on"}};
  EXPECT_EQ(form.ShownRows(), decoded);
  EXPECT_EQ(form.StatusText(), "3 messages");

  // Time ascending, then descending; the message column ignores letter case.
  form.ClickColumn(0);
  EXPECT_EQ(form.ShownRows(), (TRows{decoded[2], decoded[1], decoded[0]}));
  form.ClickColumn(0);
  EXPECT_EQ(form.ShownRows(), decoded);
  EXPECT_FALSE(form.SortAscending());
  form.ClickColumn(2);
  EXPECT_TRUE(form.SortAscending());
  EXPECT_EQ(form.ShownRows(), (TRows{decoded[0], decoded[2], decoded[1]}));
  form.ClickColumn(1);  // equal sources keep their order
  EXPECT_EQ(form.ShownRows(), (TRows{decoded[0], decoded[2], decoded[1]}));

  const struct {
    const char* line;
    TRows shown;
    const char* status;
  } filters[] = {
      {"source:drive", {decoded[0], decoded[2]}, "2 of 3 messages"},
      {"text:refused", {decoded[1]}, "1 of 3 messages"},
      {"from:0:00:01.2 to:0:00:01.9", {decoded[1]}, "1 of 3 messages"},
      {"", {decoded[0], decoded[2], decoded[1]}, "3 messages"},
  };
  for (const auto& f : filters) {
    form.SetFilterText(f.line);
    EXPECT_TRUE(form.FilterAccepted()) << f.line;
    EXPECT_EQ(form.ShownRows(), f.shown) << f.line;
    EXPECT_EQ(form.StatusText(), f.status) << f.line;
  }
  // A line the filter cannot read keeps the last good one.
  form.SetFilterText("source:flash");
  form.SetFilterText("source:flash from:lunch");
  EXPECT_FALSE(form.FilterAccepted());
  EXPECT_EQ(form.ShownRows(), TRows{decoded[1]});

  // The export writes the rows as shown; pandas reads them back unchanged.
  form.SetFilterText("");
  form.ClickColumn(0);
  const std::string csv = Root() + "shown.csv";
  form.ExportTo(csv);
  const TRows shown = form.ShownRows();
  std::string python;
  for (const char* candidate : {"python3", "/usr/bin/python3"})
    if (python.empty() && std::system((std::string(candidate) + " -c 'import pandas' 2>/dev/null").c_str()) == 0)
      python = candidate;
  if (python.empty()) {
    EXPECT_EQ(ReadFile("shown.csv").substr(0, 21), "Time,Source,Message\r\n");
  } else {
    const std::string command = python + " -c \"import pandas, sys; f = pandas.read_csv(sys.argv[1]); "
                                         "open(sys.argv[2], 'w').write('\\n'.join('|'.join(r) for r in f.values.tolist()))\" " +
                                csv + " " + Root() + "read.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string expected;
    for (const auto& row : shown) expected += (expected.empty() ? "" : "\n") + row[0] + "|" + row[1] + "|" + row[2];
    EXPECT_EQ(ReadFile("read.txt"), expected);
  }

  // "Clear messages view" empties the list.
  form.ToolBar()->actions().at(1)->trigger();
  ASSERT_TRUE(RunUntil([&] { return form.List()->topLevelItemCount() == 0; }));
  EXPECT_EQ(form.StatusText(), "0 messages");

}

TEST_F(MsgViewForm, HiddenViewLeavesTheServiceAlone) {
  TMsgViewForm& form = Show();
  shown.Hide(*view);
  view = nullptr;
  EXPECT_FALSE(form.Connected());
  EXPECT_EQ(service->Provider().ClientCount(), 0u);
  form.ReadMessages();
  EXPECT_EQ(service->ReadState(), TMessagesService::rsIdle);
  // Shown again, the pooled view connects its one client again.
  view = &shown.ShowEntry(*entry);
  EXPECT_EQ(view, &form);
  EXPECT_TRUE(form.Connected());
  EXPECT_EQ(service->Provider().ClientCount(), 1u);
}

}  // namespace
}  // namespace tolvek::testing

namespace tolvek::testing {
namespace {

// The picture in the documentation: the demo drive's log with its clock wrapping shortly after
// power-on, motor faults, a refused flash write and an erase, sorted by time and filtered. Only taken when
// TOLVEK_SCREENSHOT names the directory to save it in.
TEST_F(MsgViewForm, PictureOfTheDemoDriveLog) {
  const char* dir = std::getenv("TOLVEK_SCREENSHOT");
  if (!dir) GTEST_SKIP() << "TOLVEK_SCREENSHOT is not set";
  const uint64_t start = (uint64_t{1} << 32) - 2500;
  TMsgViewForm& form = Show(true, {"--clock-start", std::to_string(start), "--motor-events", "900"});
  auto& talk = dynamic_cast<TBasicTalkService&>(service->Device().GetService("TalkService"));
  TTalkActor* actor = talkClient.GetActor();
  const auto send = [&](auto add) {
    actor->Clear();
    add();
    actor->Execute();
    ASSERT_TRUE(RunUntil([&] { return !actor->IsBusy(); }));
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  send([&] { talk.Commands.WriteFlash.AddRequest(*actor, 0, 0x800000, 0xFFFF); });
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  send([&] { talk.Commands.EraseFlash.AddRequest(*actor, 0, 0x820000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  talkClient.ReturnActor(actor);
  form.ReadMessages();
  ASSERT_TRUE(RunUntil([&] { return service->ReadState() == TMessagesService::rsIdle; }));
  ASSERT_TRUE(RunUntil([&] { return form.List()->topLevelItemCount() > 6; }));
  form.ClickColumn(0);
  form.SetFilterText("from:1193:02:45.5");
  ASSERT_TRUE(form.FilterAccepted());
  QWidget frame;
  frame.setWindowTitle(QStringLiteral("Messages"));
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* panel = form.PanelWidget();
  QWidget* oldParent = panel->parentWidget();
  layout->addWidget(panel);
  panel->show();
  QWidget* status = form.StatusWidget();
  QWidget* oldStatusParent = status->parentWidget();
  layout->addWidget(status);
  status->show();
  frame.resize(760, 380);
  frame.show();
  QApplication::processEvents();
  EXPECT_TRUE(frame.grab().save(QString::fromStdString(std::string(dir) + "/screenshot-messages.png")));
  panel->setParent(oldParent);
  status->setParent(oldStatusParent);
}

}  // namespace
}  // namespace tolvek::testing
