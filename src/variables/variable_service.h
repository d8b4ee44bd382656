// The variable service of a device ("VariableService"): keeps the variable sections (one per
// class directory of the parameter tree, made from the parameters marked "OsciVar", and the
// user's own), and reads and writes variables in batches through the device's Talk service.
//
// Everything runs on the main scheduler. Callers mark variables between BeginUpdate and
// EndOfUpdate; the outermost EndOfUpdate asks for a turn of the service's transfer client,
// which sends every marked variable's request in one batch and takes the answers inside an
// update bracket of the provider, so the views redraw once per transfer. Without an online
// Talk service the transfer client gives its turn back at once and keeps every mark; the next
// EndOfUpdate tries again, and other clients and jobs go on meanwhile.
//
// Failures: "%s.BeginUpdate: previous update not completed", "%s.EndOfUpdate: missing
// previous BeginUpdate", "internal error" for a request during a transfer, "%s.CreateDir:
// variable section with name '%s' allready exists", "%s.GetDirItem: index (%d) out of bounds
// (%d)", "%s.GetDirName: DirIndex out of bounds", and the start lines "couldn't start variable
// service: ..." in the debug log.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/service_client.h"
#include "comm/service_provider.h"
#include "devices/device_service.h"

namespace tolvek {

class TDataInterface;
class TDirItem;
class TGetBlockPattern;
class TModelItem;
class TModuleService;
class TParameter;
class TParameterService;
class TSetBitPattern;
class TSetBlockPattern;
class TTalkActor;
class TTalkClient;
class TTalkService;
class TUnitService;
class TVarItem;
struct TVarPatterns;

// A job of the service's provider: a tag and the section it is about.
class TVariableJob : public TServiceJob {
public:
  enum TTag : int { jtDeleteSection = 1, jtCreateSection = 2, jtDeleteParameterSections = 4, jtBuildFromParameters = 5 };
  TVariableJob(int tag, std::string section) : Tag(tag), Section(std::move(section)) {}
  const char* ClassName() const override { return "TVariableJob"; }
  int Tag;
  std::string Section;
};

class TVariableService : public TDeviceService {
public:
  // What one read request carries at the drive's usual frame length.
  static constexpr uint32_t kDefaultMaxStringSize = 252;
  static constexpr uint32_t kNoTimeout = 0x7FFFFFFF;

  // Takes its actors from `talkClient`; makes its item under the device's, captioned by the
  // profile's "Caption" and shown by its "Visible". Needs the main scheduler.
  TVariableService(TDevice& device, TSLDictionary* profile, TTalkClient& talkClient);
  ~TVariableService() override;

  const char* ClassName() const override { return "TVariableService"; }

  void Start(bool& wait) override;
  void Stop(bool& wait) override;
  void Kill() override;

  // Sections.
  TDirItem& CreateDir(const std::string& name);
  TDirItem* FindDir(const std::string& name) const;
  int DirCount() const { return static_cast<int>(dirs_.size()); }
  TDirItem& GetDirItem(int index) const;
  const std::string& GetDirName(int index) const;

  // The request bracket and the marks made inside it.
  void BeginUpdate();
  void EndOfUpdate();
  void RequestRead(TVarItem& var);
  void RequestWrite(TVarItem& var);

  // The provider's update bracket, around every change the views must see.
  void ProviderBeginUpdate() { provider_.BeginUpdate(); }
  void ProviderEndOfUpdate() { provider_.EndOfUpdate(); }
  // Queues a job at the provider.
  void QueueJob(int tag, const std::string& section = {});

  // Job 5's step for one parameter node: a node that has `osciVarBit`, is visible, readable with
  // `mask` and no directory gets a variable in the section named after its class directory
  // (made when missing). A node of a class without a variable class, or whose caption the
  // section has already, is skipped with a warning in the debug log.
  void AddFromParameter(TParameter& node, uint32_t osciVarBit, uint8_t mask);

  // The longest string a variable may have: what one read request carries.
  uint32_t MaxStringSize() const;
  // The access mask of the device's login user.
  uint8_t UserMask() const;
  bool TransferRunning() const { return transferRunning_; }
  bool TransferWanted() const { return transferWanted_; }
  // Batches executed so far.
  uint64_t TransferCount() const { return transferCount_; }
  // Parties told after each transfer has taken its answers, or found nothing to send (a
  // script waiting for its variables); a watcher may remove itself while it is told.
  int AddTransferWatcher(std::function<void()> watcher);
  void RemoveTransferWatcher(int token) { transferWatchers_.erase(token); }
  uint32_t OsciVarBit() const { return osciVarBit_; }

  TServiceProvider& Provider() { return provider_; }
  TDataInterface& DataInterface() const { return *dataInterface_; }
  TModelItem* TreeItem() const { return node_; }
  TUnitService* UnitService() const { return unit_; }

  // Bit 0 names or addresses changed, bit 1 variables added, bit 2 variables deleted, bit 3
  // sections created or deleted; cleared after each update pass.
  uint8_t ChangeFlags = 0;
  // Update passes that deleted variables or sections so far. A party that holds on to a
  // variable across turns compares this rather than addresses: a rebuilt variable may take
  // the freed one's place in memory.
  uint64_t LayoutChanges() const { return layoutChanges_; }

private:
  void TransferRequest(TServiceClient& client);
  bool StartTransfer();
  void TransferDone(TTalkActor& actor);
  void ExecuteJob(TServiceJob& job, bool& handled);
  void BuildFromParameters();
  void ProviderUpdateDone(TServiceProvider& provider);
  void ParameterUpdate(TServiceClient& client);
  TVarPatterns Patterns() const;
  void NotifyTransferWatchers();

  TTalkClient& talkClient_;
  TModuleService* module_ = nullptr;
  TTalkService* talk_ = nullptr;
  TUnitService* unit_ = nullptr;
  TParameterService* parameters_ = nullptr;
  std::unique_ptr<TGetBlockPattern> getBlock_;
  std::unique_ptr<TSetBlockPattern> setBlock_;
  std::unique_ptr<TSetBitPattern> setBit_;
  TModelItem* node_ = nullptr;
  std::vector<std::unique_ptr<TDirItem>> dirs_;
  TServiceProvider provider_;
  TServiceClient transferClient_;
  TServiceClient unitClient_;
  std::unique_ptr<TServiceClient> parameterClient_;
  std::unique_ptr<TDataInterface> dataInterface_;
  TTalkActor* actor_ = nullptr;
  int transferStep_ = 0;
  bool transferRunning_ = false;
  bool transferWanted_ = false;
  int updateCount_ = 0;
  uint64_t transferCount_ = 0;
  uint64_t layoutChanges_ = 0;
  uint32_t osciVarBit_ = 0;
  std::map<int, std::function<void()>> transferWatchers_;
  int nextWatcher_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvek
