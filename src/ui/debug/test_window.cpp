// The test window.
#include "ui/debug/test_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "comm/device_actor.h"
#include "comm/talk_link.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/talk_service.h"
#include "platform/number_text.h"
#include "platform/user_interface.h"
#include "parameters/parameter_text.h"
#include "ui/qt_text.h"

namespace tolvek {

namespace {

// One row per request the window offers: its caption and how it is queued.
struct TTestCommand {
  const char* caption;
  // Every request has this same signature; rows whose request needs no value or no address ignore
  // those parameters.
  void (*queue)(TDeviceActor& actor, TTalkLink& link, uint32_t address, uint32_t value, TClientJob::TCallback done);
};

// Captureless lambdas convert to queue's plain function pointer. Each caption fills the request
// box in this order, and Send matches the box's text against these captions, so captions must stay
// distinct.
const TTestCommand kCommands[] = {
    {"Read Memory", [](TDeviceActor& a, TTalkLink& l, uint32_t ad, uint32_t, TClientJob::TCallback d) { a.ReadMemory(l, ad, std::move(d), 0); }},
    {"Write Memory", [](TDeviceActor& a, TTalkLink& l, uint32_t ad, uint32_t v, TClientJob::TCallback d) { a.WriteMemory(l, ad, v, std::move(d), 0); }},
    {"Write Flash", [](TDeviceActor& a, TTalkLink& l, uint32_t ad, uint32_t v, TClientJob::TCallback d) { a.WriteFlash(l, ad, v, std::move(d), 0); }},
    {"Erase Flash", [](TDeviceActor& a, TTalkLink& l, uint32_t ad, uint32_t, TClientJob::TCallback d) { a.EraseFlash(l, ad, std::move(d), 0); }},
    {"Start Program", [](TDeviceActor& a, TTalkLink& l, uint32_t ad, uint32_t, TClientJob::TCallback d) { a.StartProgram(l, ad, std::move(d), 0); }},
    {"Stop Program", [](TDeviceActor& a, TTalkLink& l, uint32_t, uint32_t, TClientJob::TCallback d) { a.StopProgram(l, std::move(d), 0); }},
    {"Reset Device", [](TDeviceActor& a, TTalkLink& l, uint32_t, uint32_t, TClientJob::TCallback d) { a.ResetDevice(l, std::move(d), 0); }},
};

uint32_t Hex(const std::string& text) {
  // The text is handed to ParseInt with a leading '$', the form the window uses for hexadecimal.
  // '1F' becomes '$1F' (31), '$1F' is used as it is, and an empty field reads as '0'.
  const std::string digits = text.empty() ? "0" : (text[0] == '$' ? text : "$" + text);
  return static_cast<uint32_t>(ParseInt(digits));
}

}  // namespace

TTestWindow::TTestWindow(TTalkClient& client, TDeviceManager& devices, QWidget* parent)
    : QWidget(parent), client_(client), devices_(devices) {
  setObjectName(QStringLiteral("TestWindow"));
  setWindowTitle(QStringLiteral("Test"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  device_ = new QComboBox(this);
  command_ = new QComboBox(this);
  for (const TTestCommand& c : kCommands) command_->addItem(QString::fromUtf8(c.caption));
  address_ = new QLineEdit(QStringLiteral("0000"), this);
  value_ = new QLineEdit(QStringLiteral("0000"), this);
  form->addRow(QStringLiteral("Device"), device_);
  form->addRow(QStringLiteral("Request"), command_);
  form->addRow(QStringLiteral("Address (HEX)"), address_);
  form->addRow(QStringLiteral("Value (HEX)"), value_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  auto* send = new QPushButton(QStringLiteral("Send"), this);
  auto* refresh = new QPushButton(QStringLiteral("Devices"), this);
  buttons->addWidget(send);
  buttons->addWidget(refresh);
  layout->addLayout(buttons);
  log_ = new QPlainTextEdit(this);
  log_->setReadOnly(true);
  layout->addWidget(log_, 1);
  resize(420, 380);
  QObject::connect(send, &QPushButton::clicked, this, [this] {
    Send(FromQt(device_->currentText()), FromQt(command_->currentText()), FromQt(address_->text()), FromQt(value_->text()));
  });
  QObject::connect(refresh, &QPushButton::clicked, this, [this] { RefreshDevices(); });
  // The list is filled once here; devices that appear later are listed only after the Devices
  // button is pressed.
  RefreshDevices();
}

// Callbacks hold only a weak reference to alive_, so an answer that arrives after the window is
// gone finds it expired and is dropped instead of touching the deleted log.
TTestWindow::~TTestWindow() { *alive_ = false; }

void TTestWindow::RefreshDevices() {
  device_->clear();
  for (int i = 0; i < devices_.DeviceCount(); ++i) {
    TDevice& device = devices_.GetDeviceAtIndex(i);
    // Only devices offering a TalkService can take requests, so only they are listed.
    if (device.HasService("TalkService")) device_->addItem(ToQt(device.Name()));
  }
}

void TTestWindow::Send(const std::string& deviceName, const std::string& command, const std::string& addressText,
                       const std::string& valueText) {
  // Failures anywhere below, from an unknown caption to a wrong service type, are shown to the
  // user instead of propagating.
  try {
    const TTestCommand* row = nullptr;
    for (const TTestCommand& c : kCommands)
      if (command == c.caption) row = &c;
    if (!row) throw EError("unknown request '" + command + "'");
    // The device's TalkService must be a TTalkLink; any other type raises EInvalidCast.
    auto* link = dynamic_cast<TTalkLink*>(&devices_.GetDeviceService(deviceName, "TalkService"));
    if (!link) throw EInvalidCast();
    const uint32_t address = Hex(addressText);
    const uint32_t value = Hex(valueText);
    // The actor is created on the first request and reused for every later request from this
    // window.
    if (!actor_) actor_ = std::make_unique<TDeviceActor>(client_);
    std::weak_ptr<bool> alive = alive_;
    // The callback keeps copies of command and address for the log line. Only the status and
    // result are logged; the third value is ignored.
    row->queue(*actor_, *link, address, value, [this, alive, command, address](uint8_t status, uint32_t result, uint32_t) {
      if (alive.expired()) return;
      log_->appendPlainText(ToQt(command + " " + HexValueText(address, 6) + ": status " + HexValueText(status, 2) +
                                 " value " + HexValueText(result, 4)));
    });
  } catch (const std::exception& failure) {
    UserInterface().ShowError(failure.what());
  }
}

std::vector<std::string> TTestWindow::LogLines() const {
  std::vector<std::string> lines;
  // Lines are split on newlines and blank ones are skipped, so an empty log gives an empty vector.
  for (const QString& line : log_->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) lines.push_back(FromQt(line));
  return lines;
}

}  // namespace tolvek
