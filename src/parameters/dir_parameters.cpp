// The directory classes.
#include "parameters/dir_parameters.h"

#include <algorithm>

#include "comm/talk_actor.h"
#include "comm/talk_command_set.h"
#include "comm/talk_link.h"
#include "devices/model_manager.h"
#include "devices/view_factory_registry.h"
#include "parameters/parameter_manager.h"
#include "parameters/string_parameters.h"
#include "script/sl_dictionary.h"

namespace tolvek {

// Builds the directory nodes of a parameter tree and mirrors each one into the device's tree model
// when the owner has a model. A directory creates its item at construction, hangs each child's
// item under its own as children are added, and releases the item on destruction. The capability
// directory also carries a short text. Its setters stage the text in Pending and Commit copies it
// to Current. Reads and writes go through the link's string commands at RomAddress, and both Take
// methods return false on a failed status and otherwise end in Commit.
TGenericDirParameter::TGenericDirParameter(TParameterOwner& owner, TSLNamedCollection* record, int imageIndex)
    : TParameter(owner, record) {
  if (TModelManager* model = owner.Model()) {
    treeNode_ = &model->NewItem<TModelItem>(this);
    treeNode_->SetImageIndex(imageIndex);
    treeNode_->SetViewFactory(ViewFactories().Find(TParameterManager::kViewKind));
    RefreshTreeNode();
  }
}

void TGenericDirParameter::RefreshTreeNode() {
  if (!treeNode_) return;
  treeNode_->SetCaption(Caption);
  // The mask keeps bits 0-1 and 4-5 of the permission; the root's 0x55 gives 0x11.
  treeNode_->SetAttribute(0, Permission & 0x33);
  treeNode_->SetShown(Readable());
}

TGenericDirParameter::~TGenericDirParameter() {
  // The children's items go with the children; this one leaves the tree with the node.
  children_.clear();
  if (treeNode_) treeNode_->ReleaseItem();
}

void TGenericDirParameter::AddChild(std::unique_ptr<TParameter> child) {
  // The item pointer is taken before the move, because child is empty afterwards; a child whose
  // TreeNode is null is still adopted but adds no item.
  TModelItem* childNode = child->TreeNode();
  TParameter::AddChild(std::move(child));
  if (treeNode_ && childNode) treeNode_->AddChild(*childNode);
}

void TGenericDirParameter::ShowTreeNode(bool visible) {
  if (treeNode_) treeNode_->SetShown(visible && Readable());
}

TRootDirParameter::TRootDirParameter(TParameterOwner& owner) : TGenericDirParameter(owner, nullptr, kImageRoot) {
  Permission = kRootPermission;
  // Called again because the base constructor refreshed the item while Permission still had its
  // record-less value.
  RefreshTreeNode();
  Mark(pmVisible);
  Enlist("_ROOT");
}

TClassDirParameter::TClassDirParameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TGenericDirParameter(owner, record, record ? kImageDirectory : kImageRoot) {
  if (!record) {
    FileExtension = "cfg";
    Mark(pmVisible);
  }
}

TCapDirParameter::TCapDirParameter(TParameterOwner& owner, TSLNamedCollection* record)
    : TGenericDirParameter(owner, record, kImageDirectory) {
  if (!record) return;
  Default = CutText(RecordStr(*record, "DefValue"), kCaptionLimit);
  ReadUpid(*record);
  RomAddress = static_cast<uint32_t>(RecordInt(*record, "RomAddress"));
  RamAddress = static_cast<uint32_t>(RecordInt(*record, "RamAddress"));
  MaxSize = static_cast<uint8_t>(RecordInt(*record, "MaxSize"));
}

void TCapDirParameter::GetValueText(std::string& value, std::string& unit, uint8_t) {
  value = Current;
  unit.clear();
}

std::string TCapDirParameter::GetStrValue() {
  CheckValid();
  return Current;
}

void TCapDirParameter::SetStrValue(const std::string& text) {
  // The write carries the text and its terminator into a field of MaxSize bytes.
  const size_t room = MaxSize > 0 ? MaxSize - 1u : 0u;
  Pending = CutText(text, std::min<size_t>(kCaptionLimit, room));
}

bool TCapDirParameter::Commit() {
  if (Pending == Current && Has(pmValid)) return false;
  Current = Pending;
  Mark(pmChanged | pmValid);
  return true;
}

namespace {

TTalkCommandSet& CommandsOf(TTalkLink& talk, const TParameter& node) {
  TTalkCommandSet* commands = talk.StandardCommands();
  // SendUpdate, TakeUpdate and SendModify all need the link's standard command set, so a link
  // without one makes each of them throw. TakeModify does not look it up.
  if (!commands) throw EError(std::string(node.ClassName()) + ": Talk service without string transfers");
  return *commands;
}

}  // namespace

bool TCapDirParameter::SendUpdate(TTalkActor& actor, TTalkLink& talk, TCompletion completion) {
  // Returns false before touching the actor or the completion when the record does not allow
  // reading.
  if ((AddrUsage & kAddrUsageRead) == 0) return false;
  TTalkCommandSet& commands = CommandsOf(talk, *this);
  actor.Clear();
  actor.OnDone = std::move(completion);
  // Reads MaxSize bytes at RomAddress; TakeUpdate turns the answer block into text with
  // AnswerText.
  commands.ReadString.AddRequest(actor, 0, RomAddress, MaxSize);
  actor.Execute();
  return true;
}

bool TCapDirParameter::TakeUpdate(TTalkActor& actor, TTalkLink& talk) {
  TTalkCommandSet& commands = CommandsOf(talk, *this);
  if (actor.GetStatus() != 0) return false;
  Pending = AnswerText(commands.ReadString.GetBlock(actor));
  return Commit();
}

bool TCapDirParameter::SendModify(TTalkActor& actor, TTalkLink& talk, TCompletion completion) {
  if ((AddrUsage & kAddrUsageWrite) == 0) return false;
  TTalkCommandSet& commands = CommandsOf(talk, *this);
  actor.Clear();
  actor.OnDone = std::move(completion);
  // Writes Pending's length in bytes at RomAddress; SetStrValue has already cut Pending to fit
  // MaxSize.
  commands.WriteString.AddRequest(actor, 0, RomAddress, Pending, Pending.size());
  actor.Execute();
  return true;
}

bool TCapDirParameter::TakeModify(TTalkActor& actor, TTalkLink&) {
  // Commits only after a good status, so a refused write leaves Current at the last text the drive
  // answered.
  if (actor.GetStatus() != 0) return false;
  return Commit();
}

}  // namespace tolvek
