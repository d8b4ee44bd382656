// Shared pieces of the loader tests: a device whose Talk service is online without a drive, a
// stand-in drive that answers the loader's batches from a byte map (and refuses where told), and
// the headless dialog the service shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../services/services_fixture.h"
#include "../talk/talk_test_support.h"
#include "devices/talk_service.h"
#include "loader/loader_dialog.h"
#include "loader/loader_service.h"

namespace tolvek::testing {

constexpr const char* kLoaderDevices = R"([D
  /Profiles [D /Drive [D /DeviceType 'Offline' /Services [A
    [D /Name 'TalkService' /Profile 'Devices\ServiceProfiles\Talk' ]
    [D /Name 'LoaderService' /Profile 'Devices\ServiceProfiles\Loader' ]
  ] ] ]
  /ServiceProfiles [D /Talk [D /Name 'TalkService' ] /Loader [D /Name 'LoaderService' ] ]
])";

// What the stand-in drive received: one batch per block.
struct TBatchSeen {
  uint8_t Command = 0;
  uint32_t Address = 0;  // of the batch's first record
  size_t Bytes = 0;      // data bytes of all its records
};

class LoaderFixture : public ServicesFixture {
protected:
  LoaderFixture() {
    server.LogOn();
    SetLoaderDialogFactory([this] {
      auto made = std::make_unique<THeadlessLoaderDialog>();
      dialog = made.get();
      return made;
    });
    MakeDevices(kLoaderDevices);
    devices->RegisterDeviceService("TalkService", DeviceServiceClass<TBasicTalkService>());
    devices->RegisterDeviceService("LoaderService", [this](TDevice& device, TSLDictionary* profile) {
      return std::make_unique<TLoaderService>(device, profile, talkClient);
    });
    device = &devices->CreateDevice("Drive1", "Drive");
    device->CreateServices();
    talk = dynamic_cast<TBasicTalkService*>(&device->GetService("TalkService"));
    // Online as after a login: widths of the demo drive, requests to the stand-in drive.
    talk->Link.AddressWidth = 3;
    talk->Link.DataWidth = 2;
    talk->Link.AddressStep = 2;
    talk->Link.MaxFrameLength = 255;
    talk->Online = true;
    talk->RequestNode = server.Node()->Number();
    StartDevice(*device);
    loader = dynamic_cast<TLoaderService*>(&device->GetService("LoaderService"));
  }

  ~LoaderFixture() override {
    SetLoaderDialogFactory(nullptr);
    devices.reset();
  }

  // Serves the loader's batches until `condition` holds: writes go into `memory` (flash bits only
  // cleared when `flashRule`), reads come from it; a record whose address is in `refuse` gets
  // that status.
  bool ServeUntil(const std::function<bool()>& condition) {
    return RunUntil([&] {
      if (TMxMessage* request = server.GetMessage()) AnswerBatch(request);
      return condition();
    });
  }

  void AnswerBatch(TMxMessage* request) {
    const std::vector<TBatchCommand> sent = ReadBatch(request, false);
    std::vector<TBatchCommand> answers;
    TBatchSeen seen;
    for (size_t i = 0; i < sent.size(); ++i) {
      const TBytes& frame = sent[i].Frame;
      const uint8_t command = frame[0];
      TBatchCommand answer{sent[i].Id, 0, {command, 0x00}};
      const uint32_t address = frame.size() >= 4 ? frame[1] | frame[2] << 8 | frame[3] << 16 : 0;
      if (i == 0) {
        seen.Command = command;
        seen.Address = address;
      }
      if (auto refused = refuse.find(address); refused != refuse.end()) {
        answer.Number = refused->second;
      } else if (command == 0x31 || command == 0x32 || command == 0x37) {
        for (size_t b = 4; b < frame.size(); ++b) memory[address + static_cast<uint32_t>(b - 4)] = frame[b];
        seen.Bytes += frame.size() - 4;
      } else if (command == 0x30) {
        for (uint32_t b = 0; b < frame[4]; ++b) {
          const auto at = memory.find(address + b);
          answer.Frame.push_back(at == memory.end() ? 0xFF : at->second);
        }
        seen.Bytes += frame[4];
      } else {
        commandsSeen.push_back(command);
      }
      answers.push_back(answer);
    }
    batches.push_back(seen);
    Answer(request, answers);
  }

  void Answer(TMxMessage* request, const std::vector<TBatchCommand>& answers) {
    TMxMessage* reply = NewMessage();
    SetReplyTo(*reply, *request);
    FreeMessage(request);
    TMessageWriter writer;
    writer.SetMessage(reply);
    for (const TBatchCommand& answer : answers) {
      writer.PutCommand(TalkHex(answer.Id));
      writer.PutParameter(TalkHex(answer.Number));
      if (answer.Number == 0) {
        writer.PutParameter(TalkHex(static_cast<uint32_t>(answer.Frame.size())));
        for (uint8_t byte : answer.Frame) writer.PutParameter(TalkHex(byte));
      }
    }
    server.SendMessage(reply);
  }

  // The bytes of `memory` from `address` on.
  std::string Memory(uint32_t address, size_t count) const {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
      const auto at = memory.find(address + static_cast<uint32_t>(i));
      out.push_back(static_cast<char>(at == memory.end() ? 0xFF : at->second));
    }
    return out;
  }

  TMxQueue server;
  TDevice* device = nullptr;
  TBasicTalkService* talk = nullptr;
  TLoaderService* loader = nullptr;
  THeadlessLoaderDialog* dialog = nullptr;
  std::map<uint32_t, uint8_t> memory;
  std::map<uint32_t, uint8_t> refuse;
  std::vector<TBatchSeen> batches;
  std::vector<uint8_t> commandsSeen;
};

}  // namespace tolvek::testing
