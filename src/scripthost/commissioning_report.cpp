// Gathering and laying out the commissioning report.
#include "scripthost/commissioning_report.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "devices/device.h"
#include "devices/module_service.h"
#include "devices/unit_manager.h"
#include "messages/messages_service.h"
#include "oscilloscope/osci_client.h"
#include "oscilloscope/osci_service.h"
#include "parameters/dir_parameters.h"
#include "parameters/int_parameters.h"
#include "parameters/parameter.h"
#include "parameters/parameter_service.h"
#include "parameters/selection_parameters.h"
#include "parameters/string_parameters.h"
#include "platform/debug_log.h"
#include "platform/error.h"
#include "plot/pl_box.h"
#include "plot/pl_chart.h"
#include "plot/pl_context.h"
#include "plot/pl_table.h"

#ifndef TOLVEK_VERSION
#define TOLVEK_VERSION "unknown"
#endif

namespace tolvek {

namespace {

// Shown as the value of a parameter that is invalid or whose read fails. In both cases the unit of
// its default goes with it.
constexpr const char* kNotValid = "not valid";
// Points per channel in the chart: a recording has at most a few thousand samples, and the
// chart thins them per pixel column anyway.
constexpr TPLColor kChannelColors[] = {0xC00000, 0x0000C0, 0x008000, 0x9000A0, 0xB06000, 0x008080, 0x606060, 0x000000};

// Returns the first service, in the device's order, that is of type T or derives from it, and null
// when none is.
template <class T>
T* FindService(TDevice& device) {
  for (int i = 0; i < device.ServiceCount(); ++i)
    if (auto* service = dynamic_cast<T*>(&device.ServiceAt(i))) return service;
  return nullptr;
}

bool IsDirectory(const TParameter& node) { return dynamic_cast<const TGenericDirParameter*>(&node) != nullptr; }

// Entries of a selection word are shown through the word's text (SelectionText), not as rows of
// their own.
bool IsSelectionChild(const TParameter& node) {
  const TParameter* parent = node.Parent();
  return parent && dynamic_cast<const TWordSelection*>(parent) != nullptr;
}

// Listed as a value: what the parameter view lists, and selection directories (their word).
bool ListedValue(const TParameter& node, uint32_t editParBit) {
  // A value needs visible and readable flags and, except for selection words, the EditPar
  // application bit, which is passed in as editParBit.
  if (!node.Has(pmVisible) || !node.Readable() || IsSelectionChild(node)) return false;
  if (dynamic_cast<const TWordSelection*>(&node)) return true;
  return !IsDirectory(node) && (node.AppFlags & editParBit) != 0;
}

// A directory of its own inside a class directory: shown as a heading when readable and visible.
bool ListedDirectory(const TParameter& node) {
  // Class directories are excluded because each one is a table of its own in the report.
  return IsDirectory(node) && !dynamic_cast<const TWordSelection*>(&node) &&
         !dynamic_cast<const TClassDirParameter*>(&node) && node.Has(pmVisible) && node.Readable();
}

// What a selection word stands for, in the captions the parameter tree gives its entries: the
// radio or enumeration entry of that value, or the check entries whose bits are set ("none"
// for none). Bits or values no entry names are added as a number, so nothing is hidden.
std::string SelectionText(TParameter& dir, uint32_t word) {
  // Check entries build a list: with masks 1 "A" and 2 "B", word 7 gives "A, B, 4" and word 0
  // gives "none". A radio or enumeration entry whose value matches returns its caption at once.
  std::string text;
  uint32_t named = 0;
  bool checks = false;
  for (int i = 0; i < dir.ChildCount(); ++i) {
    const TParameter& child = dir.ChildAt(i);
    if (auto* check = dynamic_cast<const TCheckChildParameter*>(&child)) {
      checks = true;
      if ((word & check->ChildMask) == 0) continue;
      named |= check->ChildMask;
      text += (text.empty() ? "" : ", ") + child.Caption;
    } else if (auto* radio = dynamic_cast<const TRadioChildParameter*>(&child)) {
      if (radio->ChildValue == word) return child.Caption;
    } else if (auto* entry = dynamic_cast<const TEnumChildParameter*>(&child)) {
      if (entry->ChildValue == word) return child.Caption;
    }
  }
  // Without check entries the word is a radio or enumeration value that no entry names, so it
  // prints as a number: 9 gives "9".
  if (!checks) return std::to_string(word);
  if (const uint32_t rest = word & ~named) text += (text.empty() ? "" : ", ") + std::to_string(rest);
  return text.empty() ? "none" : text;
}

bool IsCaptionDirectory(const TParameter& node) { return dynamic_cast<const TCapDirParameter*>(&node) != nullptr; }

// Whether the report reads the node's value: listed values and caption directories.
bool ReadForReport(const TParameter& node) { return !ListedDirectory(node) || IsCaptionDirectory(node); }

// Walks the listed values below `dir`, directories first-class; class directories nested in
// another are listed on their own and skipped here.
void ForEachListed(TParameter& dir, uint32_t editParBit, int level,
                   const std::function<void(TParameter& node, int level)>& visit) {
  // Depth-first in child order. A heading is visited before its children, which come one level
  // deeper, so rows print in tree order with their indentation.
  for (int i = 0; i < dir.ChildCount(); ++i) {
    TParameter& node = dir.ChildAt(i);
    if (ListedValue(node, editParBit)) {
      visit(node, level);
    } else if (ListedDirectory(node)) {
      visit(node, level);
      ForEachListed(node, editParBit, level + 1, visit);
    }
  }
}

// Only integer parameters fill `unit`. Other kinds leave it empty, and a kind not handled here
// yields an empty text.
std::string DefaultText(TParameter& node, uint8_t system, std::string& unit) {
  std::string value;
  if (auto* number = dynamic_cast<TGenericIntParameter*>(&node)) {
    number->GetDefaultText(value, unit, system);
  } else if (auto* flag = dynamic_cast<TBool16Parameter*>(&node)) {
    value = flag->Default ? "On" : "Off";
  } else if (auto* text = dynamic_cast<TStringParameter*>(&node)) {
    value = text->Default;
  } else if (auto* word = dynamic_cast<TWordSelection*>(&node)) {
    value = SelectionText(node, word->Default);
  } else if (auto* caption = dynamic_cast<TCapDirParameter*>(&node)) {
    value = caption->Default;
  }
  return value;
}

// A plain directory returns with only its caption and level. A caption directory goes on to read a
// value and a default like a parameter.
TReportParameter ParameterRow(TParameter& node, int level, uint8_t system) {
  TReportParameter row;
  row.Level = level;
  row.Caption = node.Caption;
  if (ListedDirectory(node)) {
    row.Directory = true;
    if (!IsCaptionDirectory(node)) return row;
  }
  std::string defaultUnit;
  row.Default = DefaultText(node, system, defaultUnit);
  if (!node.IsValid()) {
    row.Value = kNotValid;
    row.Unit = defaultUnit;
    return row;
  }
  try {
    if (auto* word = dynamic_cast<TWordSelection*>(&node)) row.Value = SelectionText(node, word->Current);
    else node.GetValueText(row.Value, row.Unit, system);
  } catch (const std::exception&) {
    row.Value = kNotValid;
    row.Unit = defaultUnit;
    return row;
  }
  // Compared as the view shows them, so a value is marked exactly when it reads differently.
  const bool hasDefault = dynamic_cast<TGenericIntParameter*>(&node) || dynamic_cast<TBool16Parameter*>(&node) ||
                          dynamic_cast<TStringParameter*>(&node) || dynamic_cast<TWordSelection*>(&node) ||
                          IsCaptionDirectory(node);
  // Texts are compared, not numbers, and the unit is not part of the comparison: "On" against a
  // default of "Off" is marked.
  row.NonDefault = hasDefault && row.Value != row.Default;
  return row;
}

// "5" with the unit "A" gives "5 A"; an empty unit leaves the value alone.
std::string Joined(const std::string& value, const std::string& unit) {
  return unit.empty() ? value : value + " " + unit;
}

// Words of a text as separate layout words, so captions are never read as layout markup.
void AddWords(TPLTextBox& box, const std::string& text) {
  // Splits at single spaces and skips empty pieces, so "a  b" yields the words "a" and "b".
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) box.AddWord(text.substr(start, end - start));
    start = end + 1;
  }
}

// Font 2 is set only for the heading's words. Resetting it to 0 keeps the following lines in body
// text.
void Heading(TPLFlowBox& body, const std::string& text) {
  body.AddLineBreak();
  body.fontIndex = 2;
  AddWords(body, text);
  body.AddLineBreak();
  body.fontIndex = 0;
}

void Line(TPLFlowBox& body, const std::string& text, int font = 0) {
  body.fontIndex = font;
  AddWords(body, text);
  body.AddLineBreak();
  body.fontIndex = 0;
}

// "Nice" tick step for a span: 1, 2 or 5 times a power of ten, about five ticks.
double TickStep(double span) {
  // Non-positive, NaN and infinite spans give 0. A span of 37 gives raw 7.4 and power 1; 7.4
  // exceeds 5, so the step is 10. A span of 0.8 gives raw 0.16 and power 0.1, so the step is 0.2.
  if (!(span > 0) || !std::isfinite(span)) return 0;
  const double raw = span / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0})
    if (raw <= factor * power) return factor * power;
  return 10 * power;
}

// One range is taken over all channels, so they share both axes. Pairs with a NaN or infinite
// coordinate are skipped, and only the shorter of X and Y counts.
void AddChart(TPLFlowBox& body, const TCommissioningData& data, int width) {
  double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  bool any = false;
  for (const TReportChannel& channel : data.Channels) {
    for (size_t i = 0; i < channel.X.size() && i < channel.Y.size(); ++i) {
      if (!std::isfinite(channel.X[i]) || !std::isfinite(channel.Y[i])) continue;
      if (!any) {
        xMin = xMax = channel.X[i];
        yMin = yMax = channel.Y[i];
        any = true;
      }
      xMin = std::min(xMin, channel.X[i]);
      xMax = std::max(xMax, channel.X[i]);
      yMin = std::min(yMin, channel.Y[i]);
      yMax = std::max(yMax, channel.Y[i]);
    }
  }
  if (!any) {
    Line(body, "The recording holds no samples.");
    return;
  }
  // A single time point gets a span of 1. A flat signal at 3 becomes 2..4, and the 5% margin below
  // then widens it to 1.9..4.1.
  if (xMax <= xMin) xMax = xMin + 1;
  if (yMax <= yMin) {
    yMax += 1;
    yMin -= 1;
  }
  const double margin = (yMax - yMin) * 0.05;
  yMin -= margin;
  yMax += margin;
  auto plot = MakePL<TPLPlotBox>();
  plot->width = width;
  // The width is the body width passed in; the height is fixed in the document's length units.
  plot->height = 9000;
  plot->XAxis().origin = xMin;
  plot->XAxis().span = xMax - xMin;
  plot->XAxis().tickReference = 0;
  plot->XAxis().tickStep = TickStep(xMax - xMin);
  plot->XAxis().labelDigits = 5;
  plot->XAxis().caption = "Time [s]";
  plot->YAxis().origin = yMin;
  plot->YAxis().span = yMax - yMin;
  plot->YAxis().tickReference = 0;
  plot->YAxis().tickStep = TickStep(yMax - yMin);
  plot->YAxis().labelDigits = 5;
  size_t colour = 0;
  for (const TReportChannel& channel : data.Channels) {
    TPLPlotGraph& graph = plot->AddGraph();
    // Colours repeat after eight channels. The legend below names them in the same order.
    graph.color = kChannelColors[colour++ % std::size(kChannelColors)];
    graph.lineWidth = 15;
    // The points come from the document's own copy of the data, which lives with the graph.
    auto points = std::make_shared<TReportChannel>(channel);
    auto index = std::make_shared<size_t>(0);
    auto next = [points, index](double& x, double& y, bool& end) {
      const size_t n = std::min(points->X.size(), points->Y.size());
      end = *index >= n;
      if (end) return;
      x = points->X[*index];
      y = points->Y[*index];
      ++*index;
    };
    // Resetting the shared index lets the graph be walked again from the first point each time it
    // is drawn.
    graph.OnFirstPoint = [next, index](double& x, double& y, bool& end) {
      *index = 0;
      next(x, y, end);
    };
    graph.OnNextPoint = next;
  }
  body.AddBox(plot);
  body.AddLineBreak();
  // The legend: each channel in its colour's order.
  colour = 0;
  for (const TReportChannel& channel : data.Channels) {
    // These names follow the order of kChannelColors, so each legend line names the colour its
    // graph was drawn in.
    const char* names[] = {"red", "blue", "green", "violet", "orange", "teal", "grey", "black"};
    Line(body, std::string(names[colour++ % std::size(names)]) + ": " + channel.Name +
                   (channel.Unit.empty() ? std::string() : " [" + channel.Unit + "]"));
  }
}

}  // namespace

// Builds the layout from `data` alone and does not touch the device. The font indexes below are
// the ones the fontIndex settings refer to.
TPLRef<TPLDocument> CommissioningDocument(const TCommissioningData& data) {
  TPLRef<TPLDocument> document = MakePL<TPLDocument>();
  TPLDocument& doc = *document;
  doc.leftMargin = 2000;
  doc.rightMargin = 1500;
  doc.topMargin = 1500;
  doc.bottomMargin = 1500;
  doc.headerGap = 500;
  doc.footerGap = 500;
  doc.AddFont("Arial", 300, 0);       // 0 text
  doc.AddFont("Arial", 300, fsBold);  // 1 directories, marked values
  doc.AddFont("Arial", 450, fsBold);  // 2 headings
  doc.AddFont("Arial", 600, fsBold);  // 3 title
  doc.AddFont("Arial", 250, 0);       // 4 header and footer
  doc.AddPen(0);
  doc.AddPen(20);

  doc.Header().fontIndex = 4;
  AddWords(doc.Header(), "Commissioning report " + data.DeviceName);
  doc.Header().Border().bottom = 30;
  doc.Header().Border().bottomPen = 1;
  doc.Footer().fontIndex = 4;
  AddWords(doc.Footer(), data.Date + " - " + data.User + " - Tolvek " + data.Version);
  doc.Footer().Border().top = 30;
  doc.Footer().Border().topPen = 1;

  const int width = doc.pageWidth - doc.leftMargin - doc.rightMargin;
  TPLFlowBox& body = doc.Body();
  Line(body, "Commissioning report", 3);
  body.AddLineBreak();

  Heading(body, "Drive");
  {
    // A quarter of the width for labels and three quarters for values; an empty value prints as
    // "-".
    auto table = TPLTable::Create(body, width / 4, 2);
    table->SetColumnWidth(1, width * 3 / 4);
    const std::pair<const char*, std::string> rows[] = {{"Device", data.DeviceName},
                                                        {"Device type", data.DeviceType},
                                                        {"Port", data.PortName},
                                                        {"Login", data.LoginUser}};
    for (const auto& [label, value] : rows) {
      AddWords(table->NewCell(), label);
      AddWords(table->NewCell(), value.empty() ? "-" : value);
    }
  }
  Heading(body, "Firmware modules");
  if (data.Modules.empty()) Line(body, "The drive reported no modules.");
  for (const std::string& module : data.Modules) Line(body, module);

  Heading(body, "Parameters");
  Line(body, "Values that differ from their default are printed bold and marked *.");
  // 9/20 + 2 × 11/40 = 1, so the name column takes 45% of the width and the value and default
  // columns take 27.5% each.
  const int nameWidth = width * 9 / 20, valueWidth = width * 11 / 40;
  for (const TReportClassDir& dir : data.ClassDirs) {
    body.AddLineBreak();
    Line(body, dir.Caption, 1);
    auto table = TPLTable::Create(body, valueWidth, 3);
    table->SetColumnWidth(0, nameWidth);
    table->Border().SetAll(10, 0);
    table->fontIndex = 1;
    for (const char* title : {"Parameter", "Value", "Default"}) AddWords(table->NewCell(), title);
    for (const TReportParameter& row : dir.Parameters) {
      const std::string indent(static_cast<size_t>(row.Level) * 2, ' ');
      // Set before the row's cells are created, so a heading or a changed value prints bold across
      // the whole row.
      table->fontIndex = row.Directory || row.NonDefault ? 1 : 0;
      TPLTextBox& name = table->NewCell();
      // One tab for each tree level below the class directory.
      if (row.Level > 0) name.AddTabs(row.Level);
      AddWords(name, row.Caption);
      // A heading has a value only when it is a caption directory.
      const bool value = !row.Directory || !row.Value.empty();
      AddWords(table->NewCell(), value ? Joined(row.Value, row.Unit) + (row.NonDefault ? " *" : "") : std::string());
      // The default takes the value's unit, because DefaultText's unit is not stored in the row.
      AddWords(table->NewCell(), !value || row.Default.empty() ? std::string() : Joined(row.Default, row.Unit));
    }
    table->fontIndex = 0;
  }
  if (data.ClassDirs.empty()) Line(body, "The drive has no parameter service, or no class directories.");

  Heading(body, "Oscilloscope");
  if (data.RecordingName.empty()) {
    Line(body, "No recording was made.");
  } else {
    Line(body, "Last recording: " + data.RecordingName);
    AddChart(body, data, width);
  }

  Heading(body, "Messages");
  if (data.Messages.empty()) Line(body, "The drive's log holds no messages.");
  else {
    // The time and source columns take a fifth of the width each and the message takes three
    // fifths.
    auto table = TPLTable::Create(body, width / 5, 3);
    table->SetColumnWidth(2, width * 3 / 5);
    table->fontIndex = 1;
    for (const char* title : {"Time", "Source", "Message"}) AddWords(table->NewCell(), title);
    table->fontIndex = 0;
    for (const TReportMessage& message : data.Messages) {
      AddWords(table->NewCell(), message.Time);
      AddWords(table->NewCell(), message.Source);
      AddWords(table->NewCell(), message.Text);
    }
  }
  return document;
}

// Page size comes from the printer before the document is attached. When printing fails, a print
// in progress is aborted and the exception goes on.
void PrintDocument(TPLDocument& document, TPLPrinter& printer) {
  TPLPrintContext context(printer);
  context.SetupPrinter(100);
  document.pageWidth = context.PageSize().cx;
  document.pageHeight = context.PageSize().cy;
  context.SetDocument(&document);
  context.BeginPrint();
  try {
    context.FinishPrint();
  } catch (...) {
    if (context.Printing()) context.AbortPrint();
    throw;
  }
}

// The time is in UTC. The user is the effective user's passwd name, or the numeric uid when there
// is no entry.
void StampCommissioningData(TCommissioningData& data) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", &utc);
  data.Date = date;
  const passwd* user = ::getpwuid(::geteuid());
  data.User = user && user->pw_name ? user->pw_name : std::to_string(::geteuid());
  data.Version = TOLVEK_VERSION;
}

namespace {

// How often the report looks whether its device went while it waits.
constexpr uint32_t kWatchMs = 100;

}  // namespace

TCommissioningReport::TCommissioningReport() {
  // Called twice per report. At step 0 it requests every invalid node the report reads and starts
  // the update; the next call, at step 1, releases the client and finishes.
  parameterClient_.OnRequest = [this](TServiceClient& client) {
    if (DeviceGone()) return Fail();
    if (step_ == 0) {
      step_ = 1;
      parameters_->PrepareUpdate(client);
      const uint32_t editParBit = static_cast<uint32_t>(parameters_->GetAppFlag("EditPar"));
      for (const auto& [caption, dir] : parameters_->ListClassDirs()) {
        (void)caption;
        ForEachListed(*dir, editParBit, 0, [&](TParameter& node, int) {
          // Only invalid nodes are requested, so values already held are not read again.
          if (ReadForReport(node) && !node.IsValid()) node.RequestUpdate(client);
        });
      }
      client.Wait(TParameterService::kStartWait);
      parameters_->ExecuteUpdate(client);
      return;
    }
    step_ = 0;
    // The client stays connected: Finish asks it whether the service is still there.
    client.Release();
    Finish();
  };
  parameterClient_.OnNotify = [](TServiceClient& client, TDeviceService*) { client.Continue(); };
}

// Cancel clears both callbacks, so neither can run once the object is destroyed.
TCommissioningReport::~TCommissioningReport() { Cancel(); }

// The report reads messages, then parameters, then takes the snapshot. Services are used only when
// started, and the watch task polls every kWatchMs for the device going away.
void TCommissioningReport::Start(TDevice& device, TDone done, TFailed failed) {
  if (busy_) throw EError(std::string(ClassName()) + ".Start: busy");
  busy_ = true;
  device_ = &device;
  deviceName_ = device.Name();
  done_ = std::move(done);
  failed_ = std::move(failed);
  step_ = 0;
  messages_ = FindService<TMessagesService>(device);
  if (messages_ && messages_->State() != ssStarted) messages_ = nullptr;
  parameters_ = FindService<TParameterService>(device);
  if (parameters_ && parameters_->State() != ssStarted) parameters_ = nullptr;
  if (messages_) messagesClient_.Connect(messages_->Provider());
  if (parameters_) parameterClient_.Connect(parameters_->Provider());
  if (messages_ || parameters_) {
    if (!watch_) {
      watch_ = std::make_unique<TMxTask>();
      watch_->OnExecute = [this](TMxTask& task) {
        // The task stops itself once the report is no longer busy.
        if (!busy_) return task.Stop();
        if (DeviceGone()) return Fail();
        task.Sleep(kWatchMs);
      };
    }
    // Stop then Start restarts the watch when the task is reused for a new report.
    watch_->Stop();
    watch_->Start();
  }
  ReadMessages();
}

// Ends the report without calling either callback.
void TCommissioningReport::Cancel() {
  if (!busy_) return;
  busy_ = false;
  Release();
  done_ = nullptr;
  failed_ = nullptr;
}

bool TCommissioningReport::DeviceGone() const {
  // A service's provider disconnects its clients when the service is freed with its device;
  // only while both clients are still connected may the device be asked anything.
  if ((messages_ && !messagesClient_.Connected()) || (parameters_ && !parameterClient_.Connected())) return true;
  // Even with both clients still connected, a device that has left dsStarted counts as gone.
  return device_->DeviceState() != dsStarted;
}

void TCommissioningReport::Release() {
  if (watch_) watch_->Stop();
  // While a message read runs, step_ holds the watcher token as -token-1, so -step_-1 recovers it:
  // -1 gives token 0.
  if (messages_ && messagesClient_.Connected() && step_ < 0) messages_->RemoveReadEndWatcher(-step_ - 1);
  messagesClient_.Disconnect();
  parameterClient_.Disconnect();
  step_ = 0;
  device_ = nullptr;
  messages_ = nullptr;
  parameters_ = nullptr;
}

void TCommissioningReport::Fail() {
  if (!busy_) return;
  busy_ = false;
  Release();
  // The callbacks are moved out and cleared before the call, so a failure callback may call Start
  // again.
  TFailed failed = std::move(failed_);
  failed_ = nullptr;
  done_ = nullptr;
  const std::string reason = "The commissioning report of '" + deviceName_ + "' was not made: the device was logged out.";
  if (failed) failed(reason);
  else DebugError(reason);
}

void TCommissioningReport::ReadMessages() {
  if (!messages_) return ReadParameters();
  // The watcher's token is kept in step_ (negative) while the read runs.
  const int token = messages_->AddReadEndWatcher([this](bool) {
    messages_->RemoveReadEndWatcher(-step_ - 1);
    step_ = 0;
    ReadParameters();
  });
  // Token 0 is stored as -1 and token 4 as -5, so step_ is negative exactly while the read runs.
  step_ = -token - 1;
  messages_->ReadMessages();
  // If the read has already ended here and the watcher has not yet run, the chain continues
  // directly. The step_ < 0 check keeps ReadParameters from running twice when the watcher already
  // did.
  if (messages_->ReadState() == 0 && step_ < 0) {
    messages_->RemoveReadEndWatcher(token);
    step_ = 0;
    ReadParameters();
  }
}

void TCommissioningReport::ReadParameters() {
  // This may be reached from the watcher after Cancel or Fail, so it does nothing once the report
  // is no longer busy.
  if (!busy_) return;
  if (DeviceGone()) return Fail();
  if (!parameters_) return Finish();
  step_ = 0;
  parameterClient_.Request();
}

void TCommissioningReport::Finish() {
  if (!busy_) return;
  if (DeviceGone()) return Fail();
  // The reference is taken before Release clears device_; the snapshot then reads the device
  // through it.
  TDevice& device = *device_;
  busy_ = false;
  Release();
  TCommissioningData data = Snapshot(device);
  TDone done = std::move(done_);
  done_ = nullptr;
  failed_ = nullptr;
  if (done) done(data);
}

TCommissioningData TCommissioningReport::Snapshot(TDevice& device) {
  TCommissioningData data;
  data.DeviceName = device.Name();
  data.DeviceType = device.GetDeviceVar("DeviceType");
  data.PortName = device.GetDeviceVar("PortName");
  data.LoginUser = device.GetDeviceVar("UserName");
  if (auto* modules = FindService<TModuleService>(device))
    for (int i = 0; i < modules->ModuleCount(); ++i) {
      const TModuleItem& module = modules->ModuleAt(i);
      data.Modules.push_back(module.Name + "  (version " + std::to_string(module.Version) + "." +
                             std::to_string(module.Subversion) + ")");
    }
  if (auto* parameters = FindService<TParameterService>(device); parameters && parameters->State() == ssStarted) {
    // The unit system is the current unit manager's when there is one, otherwise the default.
    const uint8_t system = TUnitManager::Current() ? TUnitManager::Current()->UnitSystem() : kDefaultUnitSystem;
    const uint32_t editParBit = static_cast<uint32_t>(parameters->GetAppFlag("EditPar"));
    for (const auto& [caption, dir] : parameters->ListClassDirs()) {
      TReportClassDir reportDir;
      reportDir.Caption = caption;
      ForEachListed(*dir, editParBit, 0,
                    [&](TParameter& node, int level) { reportDir.Parameters.push_back(ParameterRow(node, level, system)); });
      data.ClassDirs.push_back(std::move(reportDir));
    }
  }
  if (auto* scopes = FindService<TOsciService>(device)) {
    // The oscilloscope the engine served last, when it has data; else the last one with data.
    const TOsciClient* last = scopes->Current() && scopes->Current()->HasData ? scopes->Current() : nullptr;
    // Searches from the last oscilloscope back to the first.
    for (int i = 0; !last && i < scopes->Count(); ++i)
      if (scopes->At(scopes->Count() - 1 - i).HasData) last = &scopes->At(scopes->Count() - 1 - i);
    if (last) {
      data.RecordingName = last->Name();
      for (const TChanData& channel : last->Channels) {
        // Only channels that are switched on are copied.
        if (!channel.ChanOn) continue;
        TReportChannel reportChannel;
        reportChannel.Name = channel.Name;
        reportChannel.Unit = channel.UnitText;
        for (int32_t i = 0; i < channel.Count(); ++i) {
          // Sample times are rebuilt from the start and the period: a start of -0.01 and a period
          // of 0.001 put sample 10 at 0.
          reportChannel.X.push_back(channel.XStart + i * channel.SamplePeriod);
          reportChannel.Y.push_back(channel.Value(i));
        }
        data.Channels.push_back(std::move(reportChannel));
      }
    }
  }
  if (auto* messages = FindService<TMessagesService>(device))
    for (int i = 0; i < messages->MessageCount(); ++i) {
      const TMessage& message = messages->MessageAt(i);
      data.Messages.push_back({message.TimeText, message.SourceCaption, message.Text});
    }
  StampCommissioningData(data);
  return data;
}

}  // namespace tolvek
