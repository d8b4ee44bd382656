// The memory writer and reader plug-ins.
#include "loader/memory_plugins.h"

#include "comm/talk_link.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

constexpr uint8_t kWriteMemory = 0x31;
constexpr uint8_t kWriteFlash = 0x32;
constexpr uint8_t kErasedByte = 0xFF;

}  // namespace

TMemoryWriterPlugin::TMemoryWriterPlugin(std::string name, TTalkLink& service, TTalkClient& client,
                                         uint8_t writeKind)
    : TBlockLoaderPlugin(std::move(name), service), writer_(client), writeKind_(writeKind) {
  // The writer's completion passes its Talk status to TransferDone, which starts the next block or
  // closes.
  writer_.OnDone = [this](TBlockWriter& writer) { TransferDone(writer.Result()); };
}

void TMemoryWriterPlugin::PutData(uint32_t address, void* data, bool last, uint32_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The base refuses PutData while busy, so copy_ is replaced only after every held byte of the
  // previous call has gone into a block.
  copy_.assign(bytes, bytes + count);
  TBlockLoaderPlugin::PutData(address, copy_.data(), last, count);
}

void TMemoryWriterPlugin::BeginBlock(uint32_t address) {
  // Kind 0x31 puts with 0 and 0x32 with 1; any other kind goes through PutEncoded.
  if (writeKind_ == kWriteMemory || writeKind_ == kWriteFlash)
    writer_.Put(Service(), address, writeKind_ == kWriteMemory ? 0 : 1);
  else
    writer_.PutEncoded(Service(), address);
}

void TMemoryWriterPlugin::AddBlockData(uint8_t* data, uint32_t count) { writer_.PutData(data, count); }

bool TMemoryWriterPlugin::EndBlock() {
  // Example with width 4: a last block of 6 bytes leaves 2, so flash gets 2 bytes of 0xFF and any
  // other kind refuses the block.
  if (const uint32_t odd = BlockBytes() % DataWidth(); odd != 0) {
    if (writeKind_ != kWriteFlash) {
      SetError(StrFormat("%s: %d bytes at $%X do not end on a data word of %d bytes", Name(), BlockBytes(),
                         BlockAddress(), DataWidth()));
      return false;
    }
    const std::vector<uint8_t> pad(DataWidth() - odd, kErasedByte);
    writer_.PutData(pad.data(), pad.size());
  }
  writer_.Execute();
  return true;
}

TMemoryReaderPlugin::TMemoryReaderPlugin(std::string name, TTalkLink& service, TTalkClient& client)
    : TBlockLoaderPlugin(std::move(name), service), reader_(client) {
  reader_.OnDone = [this](TBlockReader& reader) {
    if (reader.Result() == 0) {
      // The bytes are copied into the caller's buffers in the order AddBlockData recorded them; a
      // failed read copies nothing.
      for (const TDestination& to : destinations_) reader.ReadBytes(to.Data, to.Count);
    }
    // Cleared before TransferDone, whose Fill records the next block's buffers through
    // AddBlockData.
    destinations_.clear();
    TransferDone(reader.Result());
  };
}

void TMemoryReaderPlugin::Cancel() {
  // Without the buffers, the OnDone of a block still on its way writes into no memory of the owner
  // that is gone.
  destinations_.clear();
  TBlockLoaderPlugin::Cancel();
}

void TMemoryReaderPlugin::BeginBlock(uint32_t) { destinations_.clear(); }

void TMemoryReaderPlugin::AddBlockData(uint8_t* data, uint32_t count) { destinations_.push_back({data, count}); }

bool TMemoryReaderPlugin::EndBlock() {
  // Reads are never padded, so a block that ends in a partial word is refused.
  if (BlockBytes() % DataWidth() != 0) {
    SetError(StrFormat("%s: %d bytes at $%X do not end on a data word of %d bytes", Name(), BlockBytes(),
                       BlockAddress(), DataWidth()));
    return false;
  }
  reader_.Put(Service(), BlockAddress(), BlockBytes());
  reader_.Execute();
  return true;
}

}  // namespace tolvek
