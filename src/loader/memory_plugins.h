// The block plug-ins that move data between the client and the drive's memory: the writer
// (RAM 0x31, flash 0x32, encoded flash 0x37) through a block writer, the reader through a block
// reader. Each owns its transfer object, and with it an actor of the Talk client's pool.
//
// A block whose byte count does not end on a data word is padded with one 0xFF for flash (an
// erased byte, so nothing else in flash changes) and refused as a plug-in error for memory and
// encoded flash, whose last word the drive would otherwise have to guess.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/block_reader.h"
#include "comm/block_writer.h"
#include "loader/loader_plugin.h"

namespace tolvek {

class TTalkClient;

class TMemoryWriterPlugin : public TBlockLoaderPlugin {
public:
  // `writeKind` is the Talk command: 0x31 memory, 0x32 flash, 0x37 encoded flash.
  TMemoryWriterPlugin(std::string name, TTalkLink& service, TTalkClient& client, uint8_t writeKind);

  const char* ClassName() const override { return "TMemoryWriterPlugin"; }
  // Copies the bytes: the caller's buffer is free again when the call returns.
  void PutData(uint32_t address, void* data, bool last, uint32_t count) override;
  bool IsReader() const override { return false; }
  uint8_t WriteKind() const { return writeKind_; }

protected:
  void BeginBlock(uint32_t address) override;
  void AddBlockData(uint8_t* data, uint32_t count) override;
  bool EndBlock() override;

private:
  TBlockWriter writer_;
  uint8_t writeKind_;
  std::vector<uint8_t> copy_;
};

class TMemoryReaderPlugin : public TBlockLoaderPlugin {
public:
  TMemoryReaderPlugin(std::string name, TTalkLink& service, TTalkClient& client);

  const char* ClassName() const override { return "TMemoryReaderPlugin"; }
  bool IsReader() const override { return true; }
  // The destinations belong to the owner that is gone: the block read on its way is dropped.
  void Cancel() override;

protected:
  void BeginBlock(uint32_t address) override;
  void AddBlockData(uint8_t* data, uint32_t count) override;
  bool EndBlock() override;

private:
  struct TDestination {
    uint8_t* Data;
    uint32_t Count;
  };

  TBlockReader reader_;
  std::vector<TDestination> destinations_;
};

}  // namespace tolvek
