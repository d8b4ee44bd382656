// The "TalkCommand" plug-in: one single Talk command per PutData, given as a command record that
// the plug-in fills with the drive's answer. When the answer is in, the plug-in closes and calls
// its owner back; the record then holds the status (and the value or text read).
#pragma once

#include <cstdint>
#include <string>

#include "loader/loader_plugin.h"

namespace tolvek {

class TTalkActor;
class TTalkClient;

// What a command record asks for (its `Type`).
enum TTalkCommandType : uint8_t {
  tcStopProgram = 0,
  tcStartProgram = 1,   // Address
  tcEraseFlash = 2,     // Address
  tcReadMemory = 3,     // Address; Value is returned
  tcWriteMemory = 4,    // Address, Value
  tcWriteFlash = 5,     // Address, Value
  tcReadString = 6,     // Address, TextLength; Text is returned
  tcWriteString = 7,    // Address, Text, TextLength
};

struct TTalkCommandRecord {
  uint8_t Type = tcStopProgram;
  uint32_t Address = 0;
  uint32_t Value = 0;
  std::string Text;
  uint32_t TextLength = 0;
  uint8_t Status = 0;  // the answer's Talk status
};

class TTalkCommandPlugin : public TLoaderPlugin {
public:
  // Takes an actor from `client`'s pool for its lifetime.
  TTalkCommandPlugin(std::string name, TTalkLink& service, TTalkClient& client);
  ~TTalkCommandPlugin() override;

  const char* ClassName() const override { return "TTalkCommandPlugin"; }

  void Close(bool abort) override;
  // `data` is a TTalkCommandRecord that stays the caller's until the plug-in calls back. Any
  // other type sets the error "unknown command".
  void PutData(uint32_t address, void* data, bool last, uint32_t count) override;
  // The record is forgotten; the answer on its way is dropped.
  void Cancel() override { record_ = nullptr; }

private:
  void ActorDone();

  TTalkLink& service_;
  TTalkClient& client_;
  TTalkActor* actor_;
  TTalkCommandRecord* record_ = nullptr;
};

}  // namespace tolvek
