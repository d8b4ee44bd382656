// Building a module's parameter nodes from its records.
#include "parameters/parameter_tree_loader.h"

#include <memory>

#include "parameters/parameter.h"
#include "parameters/parameter_manager.h"
#include "platform/error.h"
#include "platform/text_format.h"
#include "script/sl_array.h"
#include "script/sl_object.h"
#include "script/sl_record.h"

namespace tolvek {

std::string RecordTypeName(TSLNamedCollection& record) {
  if (auto* typed = dynamic_cast<TSLRecord*>(&record)) return typed->GetTypeName();
  return record.GetName();
}

void LoadParameterRecords(TParameterOwner& owner, const TParameterManager& classes, TSLArray& records,
                          TParameter& root) {
  TParameter* current = &root;
  for (int32_t i = 0; i < records.GetCount(); ++i) {
    auto* record = CastObj<TSLNamedCollection>(records.GetObjAtIndex(i));
    std::unique_ptr<TParameter> node = classes.GetParameterClass(RecordTypeName(*record)).Create(owner, record);
    const int64_t level = RecordInt(*record, "Level");
    // Levels are held in a byte: a deeper tree would wrap round and climb to the wrong node.
    if (level <= 0 || level >= current->Level + 2 || level > 255)
      throw EError(StrFormat("%s.LoadTree: can't insert parameter '%s' at level %d", owner.ClassName(), node->Caption,
                             level));
    while (current->Level >= level) current = current->Parent();
    TParameter* added = node.get();
    current->AddChild(std::move(node));
    current = added;
  }
}

}  // namespace tolvek
