// Sections made from parameter nodes: a qualifying node becomes a variable of its class
// directory's section, named by its caption at its RAM address; nodes without the flag, hidden
// or not readable are left out; a node of a class without a variable class, or whose caption
// the section has already, is skipped with a warning and the nodes after it still come in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../parameters/parameter_test_support.h"
#include "variable_test_drive.h"

namespace tolvek::testing {
namespace {

class VarSections : public VariableEndToEnd {
protected:
  TVariableService& Desk() {
    TDevice& desk = StartDesk();
    auto& service = dynamic_cast<TVariableService&>(desk.GetService("VariableService"));
    EXPECT_EQ(service.State(), ssStarted);
    return service;
  }

  // A node of `type` from a record with `fields`, visible unless told otherwise.
  TParameter& Node(TParameter& parent, const std::string& type, const std::string& fields, bool visible = true) {
    std::unique_ptr<TParameter> node;
    try {
      node = parameterClasses.GetParameterClass(type).Create(owner, Record(fields).Get());
    } catch (const std::exception& e) {
      ADD_FAILURE() << type << " " << fields << ": " << e.what();
      throw;
    }
    if (visible) node->Mark(pmVisible);
    TParameter& made = *node;
    parent.AddChild(std::move(node));
    return made;
  }

  TTalkLink link;
  TTestOwner owner{link};
};

TEST_F(VarSections, ParameterNodesBecomeVariablesOrAreSkippedWithAWarning) {
  TVariableService& service = Desk();
  std::unique_ptr<TParameter> root = parameterClasses.GetParameterClass("ClassDir").Create(owner, Record("/Name 'Mon' /Caption 'Monitor'").Get());
  constexpr const char* kSignal = "/AppFlags 8 /Permission 17 ";
  std::vector<TParameter*> nodes = {
      &Node(*root, "SInt32", std::string(kSignal) + "/Name 'ActPos' /Caption 'Actual position' /RamAddress 327684 /DisplayMode 'SCALED' /UPID 1"),
      &Node(*root, "EnumDir16", std::string(kSignal) + "/Name 'Mode' /Caption 'Mode' /UPID 2"),
      &Node(*root, "UInt16", std::string(kSignal) + "/Name 'Again' /Caption 'Actual position' /UPID 3"),
      &Node(*root, "Bool16", std::string(kSignal) + "/Name 'Ready' /Caption 'Ready' /RamAddress 256 /RamBitAddr 10 /UPID 4"),
      &Node(*root, "String", std::string(kSignal) + "/Name 'Label' /Caption 'Label' /RamAddress 512 /MaxSize 12 /DefValue '' /UPID 5"),
      &Node(*root, "UInt16", "/AppFlags 2 /Permission 17 /Name 'Setting' /Caption 'Setting' /UPID 6"),
      &Node(*root, "UInt16", std::string(kSignal) + "/Name 'Hidden' /Caption 'Hidden' /UPID 7", false),
      &Node(*root, "UInt16", "/AppFlags 8 /Permission 48 /Name 'DevOnly' /Caption 'Developer only' /UPID 8"),
  };
  service.ProviderBeginUpdate();
  for (TParameter* node : nodes) service.AddFromParameter(*node, 8, kUserAccessMask);
  service.ProviderEndOfUpdate();

  TDirItem* monitor = service.FindDir("Monitor");
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(monitor->Flags & (dfSystem | dfParameters), dfSystem | dfParameters);
  std::vector<std::string> names, addresses, types;
  for (int i = 0; i < monitor->VarCount(); ++i) {
    names.push_back(monitor->GetVarItem(i).Name());
    addresses.push_back(monitor->GetVarItem(i).AddressText());
    types.push_back(monitor->GetVarItem(i).VarType);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Actual position", "Ready", "Label"}));
  EXPECT_EQ(addresses, (std::vector<std::string>{"0005:0004", "0100.A", "0200"}));
  EXPECT_EQ(types, (std::vector<std::string>{"SInt32", "Bool16", "String"}));
  EXPECT_EQ(monitor->GetVarItem(0).DisplayMode, "SCALED");
  EXPECT_EQ(monitor->GetVarItem(2).MaxSize, 12u);
  EXPECT_FALSE(monitor->GetVarItem(0).IsUser);
  EXPECT_EQ(monitor->GetVarItem(0).Access, 17);
  EXPECT_TRUE(log.Has("***WARNING: TVariableService: parameter 'Mode' of class EnumDir16 has no variable class, skipped"))
      << ::testing::PrintToString(log.Lines);
  EXPECT_TRUE(log.Has("***WARNING: TVariableService: section 'Monitor' already has a variable 'Actual position', skipped"))
      << ::testing::PrintToString(log.Lines);
}

}  // namespace
}  // namespace tolvek::testing
