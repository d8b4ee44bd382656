// Printing the parameter tree through the layout engine.
#include "parameters/parameter_tree_print.h"

#include "devices/unit_manager.h"
#include "parameters/dir_parameters.h"
#include "parameters/parameter.h"
#include "parameters/parameter_service.h"
#include "parameters/selection_parameters.h"
#include "platform/error.h"
#include "plot/pl_box.h"

namespace tolvek {

namespace {

// Only the two radio directory classes count here. Check directories are not radio directories, so
// their children get lines of their own.
bool IsRadioDir(const TParameter& node) {
  return dynamic_cast<const TRadioDir16Parameter*>(&node) || dynamic_cast<const TRadioDirBitParameter*>(&node);
}

// Children shown through their parent's line.
bool IsSelectionChild(const TParameter& node) {
  // The children of radio and enumeration directories are folded into the parent's line. A radio
  // directory's text names its selected child, and an enumeration's value text is the matching
  // child's caption. Children of a check directory still get lines of their own.
  const TParameter* parent = node.Parent();
  return parent && (IsRadioDir(*parent) || dynamic_cast<const TEnumDir16Parameter*>(parent));
}

bool IsDirectory(const TParameter& node) { return dynamic_cast<const TGenericDirParameter*>(&node) != nullptr; }

// A directory needs only visibility and read access. A value also needs editParBit in AppFlags and
// must not be a folded selection child. An enumeration directory is not a TGenericDirParameter, so
// it is printed as a value.
bool Printed(const TParameter& node, uint32_t editParBit) {
  if (!node.Has(pmVisible) || !node.Readable()) return false;
  if (IsDirectory(node)) return true;
  return (node.AppFlags & editParBit) != 0 && !IsSelectionChild(node);
}

// A plain directory prints its caption only. A radio directory appends the first child whose
// GetBoolValue is true: caption "Mode" with child "Fast" on gives "Mode Fast". A read failure
// while asking the children becomes "not valid" instead of aborting the printout.
std::string DirectoryText(TParameter& dir) {
  if (!IsRadioDir(dir)) return dir.Caption;
  if (!dir.IsValid()) return dir.Caption + " not valid";
  try {
    for (int i = 0; i < dir.ChildCount(); ++i)
      if (dir.ChildAt(i).GetBoolValue()) return dir.Caption + " " + dir.ChildAt(i).Caption;
  } catch (const std::exception&) {
    return dir.Caption + " not valid";
  }
  return dir.Caption + " not assigned";
}

// Caption, value and unit, joined by spaces and in SI units, for example "Speed 1500 rpm". A
// throwing GetValueText gives the same "not valid" line as a node that is not valid.
std::string ValueText(TParameter& node) {
  if (!node.IsValid()) return node.Caption + " not valid";
  try {
    std::string value, unit;
    node.GetValueText(value, unit, usSI);
    std::string text = node.Caption + " " + value;
    if (!unit.empty()) text += " " + unit;
    return text;
  } catch (const std::exception&) {
    return node.Caption + " not valid";
  }
}

// Depth-first, so a directory's line comes before the lines of its contents, and each step down
// adds one tab.
void Collect(TParameter& parent, int depth, uint32_t editParBit, std::vector<TPrintLine>& lines) {
  for (int i = 0; i < parent.ChildCount(); ++i) {
    TParameter& node = parent.ChildAt(i);
    if (IsDirectory(node)) {
      // A hidden or unreadable directory hides its contents too.
      if (!Printed(node, editParBit)) continue;
      lines.push_back({depth, true, DirectoryText(node)});
      Collect(node, depth + 1, editParBit, lines);
    } else if (Printed(node, editParBit)) {
      lines.push_back({depth, false, ValueText(node)});
    }
  }
}

// Visits the nodes whose values the printout needs: every printed node, plus every child of a
// visible radio directory, because DirectoryText asks those children even though they get no line.
// It descends into each visited node, not only into directories.
void ForEachPrintedValue(TParameter& parent, uint32_t editParBit, const std::function<void(TParameter&)>& visit) {
  for (int i = 0; i < parent.ChildCount(); ++i) {
    TParameter& node = parent.ChildAt(i);
    if (!Printed(node, editParBit) && !(IsRadioDir(parent) && parent.Has(pmVisible))) continue;
    visit(node);
    ForEachPrintedValue(node, editParBit, visit);
  }
}

}  // namespace

// The request handler runs in two steps. With step_ at 0 it queues updates for the invalid values
// and executes the update job. The next request call, with step_ at 1, builds the document from
// whatever values the nodes then hold.
TParameterTreePrint::TParameterTreePrint() {
  client_.OnRequest = [this](TServiceClient& client) {
    if (step_ == 0) {
      step_ = 1;
      service_->PrepareUpdate(client);
      const uint32_t editParBit = static_cast<uint32_t>(service_->GetAppFlag("EditPar"));
      ForEachPrintedValue(*root_, editParBit, [&](TParameter& node) {
        // Values that are already valid are not read again.
        if (!node.IsValid()) node.RequestUpdate(client);
      });
      client.Wait(TParameterService::kStartWait);
      service_->ExecuteUpdate(client);
      return;
    }
    step_ = 0;
    TPLRef<TPLDocument> document = Document(Lines(*service_, *root_));
    // The callback is moved out and done_ cleared before it runs, so a Start issued from inside
    // the callback does not find the old callback still stored.
    TDone done = std::move(done_);
    done_ = nullptr;
    client.Disconnect();
    if (done) done(document);
  };
  // Notifications only let the client continue; they do not change the printout's step.
  client_.OnNotify = [](TServiceClient& client, TDeviceService*) { client.Continue(); };
}

void TParameterTreePrint::Start(TParameterService& service, TParameter& root, TDone done) {
  // One read at a time per instance. Busy() reports the same connection state.
  if (client_.Connected()) throw EError(std::string(ClassName()) + ".Start: busy");
  service_ = &service;
  root_ = &root;
  done_ = std::move(done);
  // The step is reset so that each Start begins with the update phase.
  step_ = 0;
  client_.Connect(service.Provider());
  client_.Request();
}

std::vector<TPrintLine> TParameterTreePrint::Lines(TParameterService& service, TParameter& root) {
  std::vector<TPrintLine> lines;
  Collect(root, 0, static_cast<uint32_t>(service.GetAppFlag("EditPar")), lines);
  return lines;
}

TPLRef<TPLDocument> TParameterTreePrint::Document(const std::vector<TPrintLine>& lines) {
  TPLRef<TPLDocument> document = MakePL<TPLDocument>();
  // At 100 units per millimetre, this gives 20 mm left, 10 mm right and 15 mm top and bottom
  // margins.
  document->leftMargin = 2000;
  document->rightMargin = 1000;
  document->topMargin = 1500;
  document->bottomMargin = 1500;
  document->headerGap = 500;
  document->footerGap = 500;
  document->defaultTabWidth = 400;
  // Font 0 serves value lines and font 1 serves directory lines, as chosen by fontIndex below.
  document->AddFont("Arial", 300, 0);
  document->AddFont("Arial", 300, 1);
  // Pen index 1, the second pen added, draws the header and footer rules.
  document->AddPen(0);
  document->AddPen(25);
  document->Header().AddWord("Header");
  TPLBorder& headerLine = document->Header().Border();
  headerLine.bottom = 50;
  headerLine.bottomPen = 1;
  document->Footer().AddWord("Footer");
  TPLBorder& footerLine = document->Footer().Border();
  footerLine.top = 50;
  footerLine.topPen = 1;
  TPLFlowBox& body = document->Body();
  for (const TPrintLine& line : lines) {
    body.fontIndex = line.Directory ? 1 : 0;
    // A line at level 2 starts after two tabs of defaultTabWidth 400, that is 8 mm.
    if (line.Level > 0) body.AddTabs(line.Level);
    // Word by word: a caption is text, not layout markup.
    size_t start = 0;
    // Consecutive spaces give empty pieces, which are skipped: "Mode  Fast" yields the words
    // "Mode" and "Fast". Setting start past the last piece ends the loop.
    while (start < line.Text.size()) {
      size_t end = line.Text.find(' ', start);
      if (end == std::string::npos) end = line.Text.size();
      if (end > start) body.AddWord(line.Text.substr(start, end - start));
      start = end + 1;
    }
    body.AddLineBreak();
  }
  return document;
}

}  // namespace tolvek
