// The loader's plug-ins: named workers through which the loader service moves a client's data
// to or from the drive. A plug-in is opened with the callback of its owner (the service), takes
// data with PutData, reports through the callback whenever it is ready for more or has finished,
// and is closed (finished or aborted) by its owner.
//
// The block plug-in collects consecutive bytes into blocks of 512 and hands each full block, or
// the rest before a gap in the addresses, to its transfer (a block writer or reader). It tracks
// the next address exactly, so an odd count never shifts the bytes that follow.
//
// Everything runs on the main scheduler. Misuse raises "%s.Open: plugin state error",
// "%s.PutData: plugin state error", "%s.Close: plugin state error"; transfer failures set the
// error flag and text, and close the plug-in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tolvek {

class TTalkLink;

class TLoaderPlugin {
public:
  using TCallback = std::function<void(TLoaderPlugin& plugin)>;

  explicit TLoaderPlugin(std::string name) : name_(std::move(name)) {}
  virtual ~TLoaderPlugin() = default;
  TLoaderPlugin(const TLoaderPlugin&) = delete;
  TLoaderPlugin& operator=(const TLoaderPlugin&) = delete;

  virtual const char* ClassName() const { return "TLoaderPlugin"; }

  // Opens the plug-in for its owner, whose `callback` it calls when it wants attention.
  virtual void Open(TCallback callback);
  // Closes it: finishes the data still held (unless `abort`), then calls the owner back.
  virtual void Close(bool abort) = 0;
  // Hands over `count` bytes at `address`; `data` stays the caller's until the plug-in is no
  // longer busy (writers copy what they are given, readers fill it).
  virtual void PutData(uint32_t address, void* data, bool last, uint32_t count) = 0;
  // The owner of the data is gone: nothing of it is touched again, and a transfer on its way
  // ends the plug-in (closed, as aborted) instead of going on.
  virtual void Cancel() {}

  // The name the service lists it under ("WriteFlash").
  const std::string& Name() const { return name_; }
  bool IsOpen() const { return open_; }
  bool IsBusy() const { return busy_; }
  bool HasError() const { return error_; }
  const std::string& ErrorText() const { return errorText_; }

protected:
  void CallOwner();
  void SetError(std::string text);

  bool open_ = false;
  bool busy_ = false;
  bool error_ = false;
  std::string errorText_;
  TCallback callback_;

private:
  std::string name_;
};

class TBlockLoaderPlugin : public TLoaderPlugin {
public:
  static constexpr uint32_t kBlockSize = 512;

  // Takes data width and address step of `service` (online) as they are now.
  TBlockLoaderPlugin(std::string name, TTalkLink& service);

  const char* ClassName() const override { return "TBlockLoaderPlugin"; }

  void Open(TCallback callback) override;
  void Close(bool abort) override;
  void PutData(uint32_t address, void* data, bool last, uint32_t count) override;
  void Cancel() override;

  virtual bool IsReader() const = 0;

protected:
  // A block starts at `address`; its bytes follow (one call per fill); EndBlock starts the
  // transfer and answers false when it refused the block (SetError has said why).
  virtual void BeginBlock(uint32_t address) = 0;
  virtual void AddBlockData(uint8_t* data, uint32_t count) = 0;
  virtual bool EndBlock() = 0;
  // The transfer of the block ended with this Talk status (0 success).
  void TransferDone(uint8_t result);

  uint32_t BlockAddress() const { return blockAddress_; }
  uint32_t BlockBytes() const { return blockBytes_; }
  TTalkLink& Service() const { return service_; }
  uint8_t DataWidth() const { return dataWidth_; }

private:
  void Fill();
  void Send();
  // Whether `address` continues the block exactly (no gap, no partial word before it).
  bool Continues(uint32_t address) const;
  uint32_t Addresses(uint32_t bytes) const { return bytes * addressStep_ / dataWidth_; }

  TTalkLink& service_;
  uint8_t dataWidth_;
  uint8_t addressStep_;
  // The caller's data not yet in a block.
  uint8_t* data_ = nullptr;
  uint32_t dataAddress_ = 0;
  uint32_t dataCount_ = 0;
  uint32_t dataTaken_ = 0;
  uint32_t blockAddress_ = 0;
  uint32_t blockBytes_ = 0;
  bool closeAfter_ = false;
  bool cancelled_ = false;
};

}  // namespace tolvek
