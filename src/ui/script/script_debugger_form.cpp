/*
 * Connects the debugger window to the script debuggers. InstallAsDebuggerView registers a factory,
 * so each new TScriptDebugger gets a TQtScriptDebuggerView. That view passes notifications on only
 * while the form follows its debugger, except ShowDebugger and ShowPosition, which first Attach
 * it. Attach rebuilds the pages from the debugger's sources; Detach keeps the display and only
 * disables the commands. UpdateViews fills the four stack lists from the debugger's context, and
 * the user's commands go through Command, which beeps when no debugger is followed and shows any
 * std::exception as an error.
 */
#include "ui/script/script_debugger_form.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"
#include "script/interp/script_runner.h"
#include "script/interp/sl_context.h"
#include "script/interp/sl_tokenizer.h"
#include "script/ref_obj.h"
#include "script/sl_dictionary.h"
#include "script/tasks/script_debugger.h"
#include "script/tasks/script_task.h"
#include "script/tasks/script_task_list.h"
#include "ui/qt_text.h"
#include "ui/script/script_source_view.h"

namespace tolvek {

// The view each debugger gets: it hands the debugger's notifications to the one window, and
// tells the window when the debugger goes.
class TQtScriptDebuggerView final : public TScriptDebuggerView {
public:
  // The form is held through a QPointer, so once the window is deleted every notification is
  // dropped and the destructor skips Detach.
  TQtScriptDebuggerView(TScriptDebugger& debugger, TScriptDebuggerForm& form)
      : debugger_(debugger), form_(&form) {}
  // Detach ignores a debugger the form does not follow, so a view that goes while another debugger
  // is shown changes nothing.
  ~TQtScriptDebuggerView() override {
    if (form_) form_->Detach(debugger_);
  }

  void ShowDebugger() override {
    if (!form_) return;
    form_->Attach(debugger_);
    form_->show();
    form_->raise();
    form_->activateWindow();
  }
  void SourceAdded(uint16_t storageID, const std::string& name) override {
    if (Mine()) form_->AddSource(storageID, name);
  }
  void ShowPosition(uint16_t storageID, int32_t position, int32_t length, int32_t line) override {
    // A script that stops needs the user: the window turns to it.
    if (!form_) return;
    // Attach does nothing when the form already follows this debugger; otherwise it replaces every
    // page with this debugger's sources before the position is shown.
    form_->Attach(debugger_);
    form_->ShowPosition(storageID, position, length, line);
  }
  void ClearPosition() override {
    if (Mine()) form_->ClearPosition();
  }
  void ShowMessage(const std::string& text) override {
    if (Mine()) form_->ShowMessage(text);
  }
  void UpdateViews() override {
    if (Mine()) form_->UpdateViews();
  }

private:
  // True only while the window's current debugger is this view's, so notifications from a debugger
  // the window does not follow are dropped.
  bool Mine() const { return form_ && form_->Debugger() == &debugger_; }

  TScriptDebugger& debugger_;
  QPointer<TScriptDebuggerForm> form_;
};

namespace {

// Each operand stack entry is cut to this many characters by ShortenText.
constexpr size_t kMaxValueChars = 200;
// The window whose factory is installed: an older window going must not take a newer one's out.
TScriptDebuggerForm* installedForm = nullptr;

// Uniform item sizes let the list skip measuring each row, which matters because UpdateViews
// refills these lists at every stop.
QListWidget* StackList(const QString& name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  list->setUniformItemSizes(true);
  return list;
}

// With zero margins the box sits flush in its splitter pane, the label directly over its list.
QWidget* Titled(const QString& title, QWidget* content, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new QLabel(title, box);
  label->setBuddy(content);
  layout->addWidget(label);
  layout->addWidget(content);
  return box;
}

}  // namespace

// Qt::Window makes the form its own top-level window even when it has a parent.
TScriptDebuggerForm::TScriptDebuggerForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Script Debugger"));
  resize(900, 600);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("sourcePages"));
  pages_->setDocumentMode(true);

  operands_ = StackList(QStringLiteral("operandStack"), this);
  dictionaries_ = StackList(QStringLiteral("dictionaryStack"), this);
  calls_ = StackList(QStringLiteral("callStack"), this);
  namespaces_ = StackList(QStringLiteral("nameSpaces"), this);
  objectCount_ = new QLabel(this);
  objectCount_->setObjectName(QStringLiteral("objectCount"));
  refCount_ = new QLabel(this);
  refCount_->setObjectName(QStringLiteral("refCount"));
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("message"));
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message_->setWordWrap(true);

  // F9, F7, F8 and F5 are handled by keyPressEvent, not by button shortcuts; the ampersands only
  // give Alt mnemonics.
  run_ = new QPushButton(QStringLiteral("&Run (F9)"), this);
  run_->setObjectName(QStringLiteral("runButton"));
  stepInto_ = new QPushButton(QStringLiteral("Step &into (F7)"), this);
  stepInto_->setObjectName(QStringLiteral("stepIntoButton"));
  stepOver_ = new QPushButton(QStringLiteral("Step &over (F8)"), this);
  stepOver_->setObjectName(QStringLiteral("stepOverButton"));
  toggle_ = new QPushButton(QStringLiteral("&Breakpoint (F5)"), this);
  toggle_->setObjectName(QStringLiteral("toggleButton"));
  // The form is the connection context, so the connections end when the form is destroyed.
  connect(run_, &QPushButton::clicked, this, [this] { Run(); });
  connect(stepInto_, &QPushButton::clicked, this, [this] { StepInto(); });
  connect(stepOver_, &QPushButton::clicked, this, [this] { StepOver(); });
  connect(toggle_, &QPushButton::clicked, this, [this] { ToggleBreakAtCursor(); });
  auto* commands = new QHBoxLayout;
  for (QPushButton* button : {run_, stepInto_, stepOver_, toggle_}) commands->addWidget(button);
  commands->addStretch();
  commands->addWidget(objectCount_);
  commands->addSpacing(12);
  commands->addWidget(refCount_);

  auto* stacks = new QSplitter(Qt::Vertical, this);
  stacks->addWidget(Titled(QStringLiteral("Operand stack"), operands_, stacks));
  stacks->addWidget(Titled(QStringLiteral("Dictionary stack"), dictionaries_, stacks));
  stacks->addWidget(Titled(QStringLiteral("Call stack"), calls_, stacks));
  stacks->addWidget(Titled(QStringLiteral("Name spaces"), namespaces_, stacks));
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(pages_);
  split->addWidget(stacks);
  // The source pages get three parts of any extra width and the stacks one.
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(commands);
  layout->addWidget(split, 1);
  layout->addWidget(message_);

  // With no debugger yet, this only sets the counters and disables all four buttons; the lists
  // stay empty.
  UpdateViews();
}

// If form A installs, then form B installs, destroying A leaves B's factory in place; only the
// form that installed last clears it.
TScriptDebuggerForm::~TScriptDebuggerForm() {
  if (installedForm != this) return;
  TScriptDebugger::SetViewFactory({});
  installedForm = nullptr;
}

// Only unmodified keys are taken, so Shift+F5 and similar fall through to the base handler.
void TScriptDebuggerForm::keyPressEvent(QKeyEvent* event) {
  // Keys that reach the window from any of its parts (the source pages and lists leave these
  // alone).
  if (event->modifiers() == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_F9: Run(); return;
      case Qt::Key_F7: StepInto(); return;
      case Qt::Key_F8: StepOver(); return;
      case Qt::Key_F5: ToggleBreakAtCursor(); return;
      default: break;
    }
  }
  QWidget::keyPressEvent(event);
}

void TScriptDebuggerForm::InstallAsDebuggerView() {
  // The factory holds a QPointer, so if the form is deleted without clearing it, new debuggers get
  // a null view instead of a dangling one.
  TScriptDebugger::SetViewFactory([form = QPointer<TScriptDebuggerForm>(this)](
                                      TScriptDebugger& debugger) -> std::unique_ptr<TScriptDebuggerView> {
    if (!form) return nullptr;
    return std::make_unique<TQtScriptDebuggerView>(debugger, *form);
  });
  installedForm = this;
}

QString TScriptDebuggerForm::Message() const { return message_->text(); }

int TScriptDebuggerForm::PageCount() const { return pages_->count(); }

// The static cast relies on every tab being a TScriptSourceView; in this file AddSource is the
// only place that adds tabs.
TScriptSourceView* TScriptDebuggerForm::SourcePage(uint16_t storageID) const {
  for (int i = 0; i < pages_->count(); ++i)
    if (auto* page = static_cast<TScriptSourceView*>(pages_->widget(i)); page->StorageID() == storageID)
      return page;
  return nullptr;
}

// removeTab does not delete the page widget, so each page is deleted here after its tab is taken
// out.
void TScriptDebuggerForm::Clear() {
  while (pages_->count() > 0) {
    QWidget* page = pages_->widget(0);
    pages_->removeTab(0);
    delete page;
  }
  currentLine_ = 0;
  currentSource_ = 0;
  message_->clear();
}

// Attaching the debugger already followed keeps its pages, marks and message untouched.
void TScriptDebuggerForm::Attach(TScriptDebugger& debugger) {
  if (debugger_ == &debugger) return;
  Clear();
  debugger_ = &debugger;
  for (uint16_t id : debugger.GetSources()) AddSource(id, debugger.SourceName(id));
  UpdateViews();
}

void TScriptDebuggerForm::Detach(TScriptDebugger& debugger) {
  if (debugger_ != &debugger) return;
  // What was shown stays readable (the last message above all); only the commands go.
  debugger_ = nullptr;
  UpdateViews();
}

// A second announcement of the same storage ID is ignored. A source with an empty name gets the
// tab title "(string)" and an empty tooltip.
void TScriptDebuggerForm::AddSource(uint16_t storageID, const std::string& name) {
  if (SourcePage(storageID)) return;
  // The debugger has the text: an archive entry's is no file that could be read here.
  std::string text;
  const bool hasText = debugger_ && debugger_->SourceText(storageID, text);
  auto* page = new TScriptSourceView(storageID, name, hasText ? &text : nullptr, pages_);
  // The page is a child of pages_, which belongs to the form, so the captured this outlives every
  // click the page can report.
  page->OnGutterClicked = [this, storageID](int32_t line) { ToggleBreakAtLine(storageID, line); };
  const std::string title = name.empty() ? "(string)" : std::string(FileNamePart(name));
  const int index = pages_->addTab(page, ToQt(title));
  pages_->setTabToolTip(index, ToQt(name));
  // Marks breakpoints the debugger already holds for this source, so a reattached or late-added
  // page shows them at once.
  RefreshBreakpoints(storageID);
}

void TScriptDebuggerForm::ShowPosition(uint16_t storageID, int32_t position, int32_t length, int32_t line) {
  // A stop in a source not yet announced gets its page first; without a debugger no page can be
  // made, and only the message changes.
  if (!SourcePage(storageID) && debugger_) AddSource(storageID, debugger_->SourceName(storageID));
  // Clears the mark on every page, so only one page shows a current position.
  for (int i = 0; i < pages_->count(); ++i) static_cast<TScriptSourceView*>(pages_->widget(i))->ClearCurrent();
  currentSource_ = storageID;
  currentLine_ = line;
  if (TScriptSourceView* page = SourcePage(storageID)) {
    pages_->setCurrentWidget(page);
    page->SetCurrent(position, length);
  }
  const std::string name = debugger_ ? debugger_->SourceName(storageID) : std::string();
  message_->setText(ToQt(StrFormat("Stopped at [%s, %d]", name.empty() ? std::string("string")
                                                                         : std::string(FileNamePart(name)),
                                    line)));
}

void TScriptDebuggerForm::ClearPosition() {
  // The message stays: "Script Finished!" comes just before.
  for (int i = 0; i < pages_->count(); ++i) static_cast<TScriptSourceView*>(pages_->widget(i))->ClearCurrent();
  currentLine_ = 0;
  currentSource_ = 0;
}

void TScriptDebuggerForm::ShowMessage(const std::string& text) { message_->setText(ToQt(text)); }

void TScriptDebuggerForm::UpdateViews() {
  // The counters come from the global TRefObjManager, so they update even when no debugger is
  // followed.
  objectCount_->setText(QStringLiteral("ObjectCount: %1").arg(TRefObjManager::Instance().ObjectCount()));
  refCount_->setText(QStringLiteral("RefCount: %1").arg(TRefObjManager::Instance().RefCount()));
  // The commands are updated before the early return, so after Detach the buttons go grey while
  // the lists keep their last contents.
  UpdateCommands();
  TSLContextImplementation* context = debugger_ ? debugger_->GetContext() : nullptr;
  if (!context) return;

  // Each operand is listed as its value text cut to kMaxValueChars, for i from 0 in the order
  // Top(i) gives.
  operands_->clear();
  TSLValueStack& operands = context->Operands();
  for (int32_t i = 0; i < operands.Count(); ++i)
    operands_->addItem(ToQt(ShortenText(TSLScriptRunner::ValueText(operands.Top(i)), kMaxValueChars)));

  dictionaries_->clear();
  TSLDictionary& spaces = context->GetNamespaces();
  TSLValueStack& dicts = context->Dicts();
  for (int32_t i = 0; i < dicts.Count(); ++i) {
    // Entries that are not dictionaries are skipped. A dictionary registered in the name spaces
    // under "x" with 12 entries shows as "x (12)", otherwise as "<dictionary> (12)".
    auto* dictionary = dynamic_cast<TSLDictionary*>(dicts.Top(i));
    if (!dictionary) continue;
    const int32_t named = spaces.IndexOfObj(dictionary);
    const std::string name = named >= 0 ? spaces.GetNameAtIndex(named) : std::string("<dictionary>");
    dictionaries_->addItem(ToQt(StrFormat("%s (%d)", name, dictionary->GetCount())));
  }

  calls_->clear();
  TSLValueStack& calls = context->Calls();
  for (int32_t i = 0; i < calls.Count(); ++i) {
    // A call entry is the tokenizer's class name, followed by the source and line of its current
    // token when that token has debug information.
    auto* tokenizer = dynamic_cast<TSLTokenizer*>(calls.Top(i));
    if (!tokenizer) continue;
    std::string text = tokenizer->ClassName();
    TSLObject* token = tokenizer->GetCurrentToken();
    if (TElmDbgInfo* info = token ? token->GetDbgInfo() : nullptr) {
      // debugger_ is not null here, since a context is only read through it.
      const std::string source = debugger_->SourceName(info->GetStorageID());
      text += StrFormat(" [%s, %d]", source.empty() ? std::string("string") : std::string(FileNamePart(source)),
                        info->GetTokLine());
    }
    calls_->addItem(ToQt(text));
  }

  namespaces_->clear();
  for (int32_t i = 0; i < spaces.GetCount(); ++i) {
    auto* dictionary = dynamic_cast<TSLDictionary*>(spaces.GetObjAtIndex(i));
    // A name space whose object is not a dictionary is listed with a count of 0.
    namespaces_->addItem(ToQt(StrFormat("%s (%d)", spaces.GetNameAtIndex(i), dictionary ? dictionary->GetCount() : 0)));
  }
}

// Run and the steps are enabled only while the debugged task is busy; toggling needs a followed
// debugger and at least one page.
void TScriptDebuggerForm::UpdateCommands() {
  TScriptTask* task = debugger_ ? debugger_->GetTask() : nullptr;
  const bool active = task && task->IsBusy();
  for (QPushButton* button : {run_, stepInto_, stepOver_}) button->setEnabled(active);
  toggle_->setEnabled(debugger_ != nullptr && pages_->count() > 0);
}

// Failures are caught here so that they reach the user as an error box instead of escaping into
// the Qt slot that called the command; only std::exception is caught.
template <class F>
void TScriptDebuggerForm::Command(F&& command) {
  if (!debugger_) {
    UserInterface().Beep();
    return;
  }
  try {
    command(*debugger_);
  } catch (const std::exception& e) {
    UserInterface().ShowError(e.what());
  }
}

void TScriptDebuggerForm::Run() {
  // "Running" is set before the call, so any message or stop the debugger reports while running
  // replaces it.
  Command([this](TScriptDebugger& debugger) {
    message_->setText(QStringLiteral("Running"));
    debugger.Run();
  });
}
void TScriptDebuggerForm::StepInto() { Command([](TScriptDebugger& debugger) { debugger.StepInto(); }); }
void TScriptDebuggerForm::StepOver() { Command([](TScriptDebugger& debugger) { debugger.StepOver(); }); }

void TScriptDebuggerForm::RefreshBreakpoints(uint16_t storageID) {
  TScriptSourceView* page = SourcePage(storageID);
  if (!page || !debugger_) return;
  std::vector<TScriptSourceView::TMark> marks;
  // A mark's length is the breakpoint name's length but at least 1, so a breakpoint with an empty
  // name still highlights one character.
  for (const TScriptBreakpoint& breakpoint : debugger_->Breakpoints(storageID))
    marks.push_back({breakpoint.Position, static_cast<int32_t>(std::max<size_t>(breakpoint.Name.size(), 1)),
                     breakpoint.Line});
  page->SetBreakpoints(std::move(marks));
}

// Each breakpoint on the line is toggled at its own position, which removes them all; only when
// the line has none is one set at PositionOfLine, and a negative position means the line has
// nothing to break on, so it beeps.
void TScriptDebuggerForm::ToggleBreakAtLine(uint16_t storageID, int32_t line) {
  Command([&](TScriptDebugger& debugger) {
    bool removed = false;
    for (const TScriptBreakpoint& breakpoint : debugger.Breakpoints(storageID))
      if (breakpoint.Line == line) {
        debugger.ToggleBreak(storageID, breakpoint.Position);
        removed = true;
      }
    if (!removed) {
      const int32_t position = debugger.PositionOfLine(storageID, line);
      if (position < 0) {
        UserInterface().Beep();
        return;
      }
      debugger.ToggleBreak(storageID, position);
    }
    // Runs only when the toggling above has not thrown, so the page's marks match the debugger's
    // list again.
    RefreshBreakpoints(storageID);
  });
}

// A page whose text could not be read has no positions to point at, so it beeps instead.
void TScriptDebuggerForm::ToggleBreakAtCursor() {
  auto* page = static_cast<TScriptSourceView*>(pages_->currentWidget());
  if (!page || !page->HasText()) {
    UserInterface().Beep();
    return;
  }
  const uint16_t id = page->StorageID();
  // The cursor position counts characters as the script does, because SourceText keeps one
  // character per byte.
  const int32_t position = page->textCursor().position();
  // blockNumber counts from 0, the debugger's lines from 1.
  const int32_t line = page->textCursor().blockNumber() + 1;
  // The lambda captures by reference; Command calls it before returning, while id, position and
  // line are still alive.
  Command([&](TScriptDebugger& debugger) {
    try {
      debugger.ToggleBreak(id, position);
    } catch (const EError&) {
      // The cursor stands on no element (a blank, a comment): the line's breakpoint instead.
      RefreshBreakpoints(id);
      // Calls Command again from inside this command; the inner call finds the same debugger and
      // reports its own failures.
      ToggleBreakAtLine(id, line);
      return;
    }
    RefreshBreakpoints(id);
  });
}

}  // namespace tolvek
