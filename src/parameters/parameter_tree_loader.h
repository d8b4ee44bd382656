// Building a module's parameter nodes from its "ParameterArray": the records come in pre-order,
// each at most one level deeper than the one before, and each selects its class by its type
// name. The parameter service loads every module's tree through it; the tree fuzz target feeds
// it arbitrary files.
//
// Runs on whatever thread owns the tree (the main scheduler for the service). Failures: the
// class registry's "parameter class ... doesn't exist", the record key errors of the classes,
// and "%s.LoadTree: can't insert parameter '%s' at level %d" with the owner's class name. A
// failed record leaves no node behind (neither in the tree nor in the owner's name list); the
// records before it stay.
#pragma once

#include <string>

namespace tolvek {

class TParameter;
class TParameterManager;
class TParameterOwner;
class TSLArray;
class TSLNamedCollection;

// The type name a parameter record selects its class by: a record's type, else a named
// dictionary's name.
std::string RecordTypeName(TSLNamedCollection& record);

// Adds a node for every element of `records` below `root`, the classes taken from `classes`.
// Levels are held in a byte, so a record deeper than 255 is refused like a level jump.
void LoadParameterRecords(TParameterOwner& owner, const TParameterManager& classes, TSLArray& records,
                          TParameter& root);

}  // namespace tolvek
