// The oscilloscope printout.
#include "oscilloscope/osci_print.h"

#include <memory>

#include "devices/unit_manager.h"
#include "oscilloscope/chan_data.h"
#include "oscilloscope/osci_display_settings.h"
#include "oscilloscope/osci_settings.h"
#include "oscilloscope/osci_var_choice.h"
#include "platform/number_text.h"
#include "plot/pl_chart.h"
#include "plot/pl_context.h"

namespace tolvek {

namespace {

// Stored colours are 0x00BBGGRR, the engine's 0xRRGGBB; no colour: the plot's defaults.
TPLColor ChannelColor(int64_t color, int index) {
  static constexpr TPLColor kDefaults[] = {0xFF0000, 0x008000, 0x0000FF, 0x008080};
  if (color == 0) return kDefaults[index % 4];
  // Swaps the red and blue bytes, so 0x00332211 becomes 0x112233; bits above the low 24 are
  // dropped.
  return static_cast<TPLColor>(((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF));
}

// Words one by one: a variable's name is text, not layout markup.
void AddWords(TPLTextBox& box, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    // Runs of spaces give empty pieces, which are skipped, and stepping past a trailing space ends
    // the loop. A text of only spaces adds nothing.
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) box.AddWord(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string VariableText(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + ": " + name;
}

std::string TriggerText(const TTriggerSettings& trigger) {
  std::string text = VariableText(trigger.DirName, trigger.VarName);
  if (TriggerTakesLevel(trigger.VarType)) {
    text += " on level: " + FormatFloatGeneral(trigger.Level, 15);
    if (!trigger.VarUnit.empty()) text += " " + trigger.VarUnit;
  } else {
    text += " on bit number: " + FormatInt(trigger.BitValue);
  }
  return text;
}

// Walks one channel's samples for its graph.
struct TSampleWalk {
  const TChanData* channel;
  double factor;
  int32_t next = 0;
  void Point(double& x, double& y, bool& end) {
    end = next >= channel->Count();
    if (end) return;
    // Each call yields the next sample with its time in axis units. With XStart 0, a period of
    // 0.001 s and a factor of 1e-3, sample 5 lands at x = 5; end is set once all Count values are
    // used.
    x = (channel->XStart + next * channel->SamplePeriod) / factor;
    y = channel->Value(next);
    ++next;
  }
};

}  // namespace

std::vector<TTimeUnit> TimeUnits() {
  std::vector<TTimeUnit> units;
  const TUnitManager* manager = TUnitManager::Current();
  if (const TBaseUnit* time = manager ? manager->FindBaseUnit("Time") : nullptr)
    for (int i = 0; i < time->DisplayUnitCount(); ++i) {
      const TDisplayUnit& unit = time->DisplayUnitAt(i);
      // Only plain multiples of a second serve a time axis.
      if (unit.Offset == 0 && unit.Scale > 0) units.push_back({unit.Name, 1.0 / unit.Scale});
    }
  // With no unit manager, no Time unit or no plain multiple, the units fall back to seconds,
  // milliseconds and microseconds.
  if (units.empty()) units = {{"s", 1.0}, {"ms", 1e-3}, {"us", 1e-6}};
  return units;
}

double TimeUnitFactor(const std::string& unit) {
  for (const TTimeUnit& known : TimeUnits())
    if (known.Name == unit) return known.Seconds;
  // An unknown unit counts as seconds; OsciPrintDocument then captions the axis "s", since the
  // factor is 1.
  return 1.0;
}

std::vector<std::string> OsciSettingsSummary(const TGeneralSettings& settings) {
  std::vector<std::string> lines;
  lines.push_back("General Settings:");
  // Dividing by 1e-3 turns seconds into milliseconds, shown to ten significant digits.
  lines.push_back("Recording time: " + FormatFloatGeneral(settings.RecTime / 1e-3, 10) + " ms");
  lines.push_back("Pretrigger: " + (settings.Pretrigger ? FormatInt(settings.PretValue) + " %" : std::string("off")));
  lines.push_back("Delay time: " + (settings.Delay ? FormatFloatGeneral(settings.DelValue, 10) + " s" : std::string("off")));
  lines.push_back("Channels settings:");
  for (size_t i = 0; i < settings.Channels.size(); ++i) {
    const TChannelSettings& channel = settings.Channels[i];
    lines.push_back("Channel " + std::to_string(i + 1) + ": " +
                    (channel.ChannelOn ? VariableText(channel.DirName, channel.VarName) : std::string("off")));
  }
  lines.push_back("Trigger settings:");
  static const char* const kConditions[] = {"None", "A", "B", "A and B", "A or B"};
  const int cond = static_cast<int>(settings.TrigCond);
  // The condition's integer value indexes the names, and any value outside 0..4 prints as None.
  lines.push_back(std::string("Trigger condition: ") + (cond >= 0 && cond <= 4 ? kConditions[cond] : "None"));
  // Trigger A is listed for every condition except None and B alone, and B for every condition
  // except None and A alone; each is listed only if that trigger entry exists.
  const bool a = settings.TrigCond != TTrigCond::None && settings.TrigCond != TTrigCond::TrigB;
  const bool b = settings.TrigCond != TTrigCond::None && settings.TrigCond != TTrigCond::TrigA;
  if (a && settings.Triggers.size() > 0) lines.push_back("Trigger A: " + TriggerText(settings.Triggers[0]));
  if (b && settings.Triggers.size() > 1) lines.push_back("Trigger B: " + TriggerText(settings.Triggers[1]));
  return lines;
}

TPLRef<TPLDocument> OsciPrintDocument(const TGeneralSettings& settings, const TDisplaySettings& display,
                                      const std::vector<TChanData>& channels, bool hasData, TPLContext& context) {
  TPLRef<TPLDocument> document = MakePL<TPLDocument>();
  TPLDocument& doc = *document;
  // A context without a page size keeps the document's own page dimensions.
  if (context.PageSize().cx > 0 && context.PageSize().cy > 0) {
    doc.pageWidth = context.PageSize().cx;
    doc.pageHeight = context.PageSize().cy;
  }
  doc.leftMargin = doc.rightMargin = doc.topMargin = doc.bottomMargin = 1500;
  doc.headerGap = doc.footerGap = 500;
  doc.AddFont("Arial", 300, 0);
  doc.AddFont("Arial", 300, fsBold);
  doc.AddPen(0);
  doc.AddPen(25);
  doc.Header().fontIndex = 1;
  AddWords(doc.Header(), kOsciPrintHeading);
  doc.Header().Border().bottom = 50;
  doc.Header().Border().bottomPen = 1;
  // Plot and summary are sized to share one page.
  doc.Footer().alignment = alRight;
  AddWords(doc.Footer(), "Page 1/1");
  doc.Footer().Border().top = 50;
  doc.Footer().Border().topPen = 1;

  // One measure pass gives the body its size.
  TPLDocument* previous = context.Document();
  context.SetDocument(&doc);
  context.Render();
  // Restoring the context's earlier document right after the measure leaves the context as it was.
  context.SetDocument(previous);
  TPLFlowBox& body = doc.Body();

  auto plot = MakePL<TPLPlotBox>();
  plot->width = body.width;
  // The plot takes 65 % of the body height, which leaves the rest for the summary lines below it.
  plot->height = body.height * 65 / 100;
  plot->Border().SetAll(25, 1);
  const double factor = TimeUnitFactor(display.AxisX.DispUnit);
  TPLPlotAxis& x = plot->XAxis();
  // X values are divided by the display unit's seconds, so an offset of 0.002 s with unit ms gives
  // an origin of 2.
  x.origin = display.AxisX.Offset / factor;
  x.span = 10 * display.AxisX.DivWidth / factor;
  x.tickReference = x.origin;
  x.tickStep = display.AxisX.DivWidth / factor;
  x.labelDigits = 6;
  x.caption = "Time (" + std::string(factor == 1.0 ? "s" : display.AxisX.DispUnit) + ")";
  for (int i = 0; i < display.AxisCount(); ++i) {
    const TAxisDisplayInfo& info = display.Axis(i);
    // An axis gets labels and a graph only when there is data, its channel exists and is on, and
    // the axis is Visible. Its range and colour are set in every case.
    const bool on = hasData && static_cast<size_t>(i) < channels.size() && channels[static_cast<size_t>(i)].ChanOn &&
                    info.Visible;
    // The first Y axis is the plot's own; the others are added on the left.
    TPLPlotAxis& y = i == 0 ? plot->YAxis() : plot->AddAxis(asLeft);
    // The range is Offset plus or minus four divisions, matching FitView's eight-division span.
    y.origin = info.Offset - 4 * info.DivWidth;
    y.span = 8 * info.DivWidth;
    y.tickReference = info.Offset;
    y.tickStep = info.DivWidth;
    y.labelDigits = 5;
    y.labelsVisible = on;
    y.color = ChannelColor(info.Color, i);
    if (!on) continue;
    const TChanData& channel = channels[static_cast<size_t>(i)];
    y.caption = channel.UnitText;
    TPLPlotGraph& graph = plot->AddGraph();
    graph.yAxis = &y;
    graph.color = y.color;
    graph.lineWidth = 40;
    // Both callbacks share one walker, so the graph can be drawn again: OnFirstPoint rewinds it to
    // sample 0 on every pass.
    auto walk = std::make_shared<TSampleWalk>(TSampleWalk{&channel, factor});
    graph.OnFirstPoint = [walk](double& px, double& py, bool& end) {
      walk->next = 0;
      walk->Point(px, py, end);
    };
    graph.OnNextPoint = [walk](double& px, double& py, bool& end) { walk->Point(px, py, end); };
  }
  body.AddBox(plot);
  body.AddLineBreak();
  body.AddLineBreak();
  for (const std::string& line : OsciSettingsSummary(settings)) {
    // Lines ending in ':' are section headings and use the bold font at index 1.
    body.fontIndex = !line.empty() && line.back() == ':' ? 1 : 0;
    AddWords(body, line);
    body.AddLineBreak();
  }
  return document;
}

}  // namespace tolvek
