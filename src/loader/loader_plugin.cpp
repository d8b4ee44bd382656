// The plug-in base and the block plug-in's blocking of the caller's data.
#include "loader/loader_plugin.h"

#include <algorithm>

#include "comm/talk_link.h"
#include "loader/talk_status_text.h"
#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

void TLoaderPlugin::Open(TCallback callback) {
  // A closed plug-in may be opened again, which clears the error flag and text left by its
  // previous use.
  if (open_ || busy_) throw EError(StrFormat("%s.Open: plugin state error", ClassName()));
  callback_ = std::move(callback);
  busy_ = error_ = false;
  errorText_.clear();
  open_ = true;
}

void TLoaderPlugin::CallOwner() {
  if (callback_) callback_(*this);
}

void TLoaderPlugin::SetError(std::string text) {
  error_ = true;
  errorText_ = std::move(text);
}

// Width and step are raised to at least 1, so Addresses and Continues never divide or take a
// remainder by zero.
TBlockLoaderPlugin::TBlockLoaderPlugin(std::string name, TTalkLink& service)
    : TLoaderPlugin(std::move(name)),
      service_(service),
      dataWidth_(std::max<uint8_t>(service.Link.DataWidth, 1)),
      addressStep_(std::max<uint8_t>(service.Link.AddressStep, 1)) {}

void TBlockLoaderPlugin::Open(TCallback callback) {
  TLoaderPlugin::Open(std::move(callback));
  data_ = nullptr;
  dataCount_ = dataTaken_ = 0;
  blockBytes_ = 0;
  closeAfter_ = false;
  cancelled_ = false;
}

// Example with width 2 and step 1: a block at $1000 holding 512 bytes has Addresses(512) = 256, so
// only $1100 continues it; with 3 bytes the remainder 1 is a partial word and no address continues
// it.
bool TBlockLoaderPlugin::Continues(uint32_t address) const {
  return blockBytes_ % dataWidth_ == 0 && address == blockAddress_ + Addresses(blockBytes_);
}

void TBlockLoaderPlugin::Fill() {
  // At most the room left in the block is taken: 700 bytes put into an empty block give 512 now,
  // and the other 188 wait for TransferDone.
  const uint32_t take = std::min(dataCount_ - dataTaken_, kBlockSize - blockBytes_);
  if (take == 0) return;
  if (blockBytes_ == 0) {
    blockAddress_ = dataAddress_ + Addresses(dataTaken_);
    BeginBlock(blockAddress_);
  }
  AddBlockData(data_ + dataTaken_, take);
  dataTaken_ += take;
  blockBytes_ += take;
}

// A refused or throwing EndBlock leaves the plug-in not busy but with an error set, and closes it
// as aborted.
void TBlockLoaderPlugin::Send() {
  busy_ = true;
  bool sent = false;
  try {
    sent = EndBlock();
  } catch (const EError& failure) {
    SetError(StrFormat("%s: %s", Name(), failure.Message()));
  }
  if (sent) return;
  busy_ = false;
  if (!error_) SetError(StrFormat("%s: the block at $%X was not sent", Name(), blockAddress_));
  Close(true);
}

void TBlockLoaderPlugin::PutData(uint32_t address, void* data, bool last, uint32_t count) {
  if (busy_ || !open_) throw EError(StrFormat("%s.PutData: plugin state error", ClassName()));
  closeAfter_ = last;
  // A gap (or a partial word) ends the block: it goes first, and the new data waits for its end.
  if (blockBytes_ > 0 && !Continues(address)) Send();
  // If the flushing Send started a transfer, the plug-in is busy, so the new data is only recorded
  // below and Fill waits for TransferDone.
  if (error_) return;
  data_ = static_cast<uint8_t*>(data);
  dataAddress_ = address;
  dataCount_ = count;
  dataTaken_ = 0;
  if (!busy_) {
    Fill();
    if (blockBytes_ == kBlockSize || (last && blockBytes_ > 0)) Send();
    if (error_) return;
  }
  CallOwner();
}

void TBlockLoaderPlugin::Cancel() {
  data_ = nullptr;
  dataCount_ = dataTaken_ = 0;
  // While a transfer runs, Cancel only marks it; TransferDone then closes the plug-in instead of
  // filling the next block.
  cancelled_ = busy_;
  if (!busy_ && open_) Close(true);
}

void TBlockLoaderPlugin::TransferDone(uint8_t result) {
  busy_ = false;
  if (cancelled_) {
    cancelled_ = false;
    blockBytes_ = 0;
    Close(true);
    return;
  }
  // blockBytes_ is kept on failure so that the message names the size of the block that failed.
  if (result != 0) {
    SetError(StrFormat("%s: the drive answered the block of %d bytes at $%X with status $%.2X (%s)", Name(),
                       blockBytes_, blockAddress_, result, TalkStatusText(result)));
    Close(true);
    return;
  }
  blockBytes_ = 0;
  Fill();
  // A block short of 512 bytes means the caller's data is used up, so the owner is asked for more
  // unless this was the last data.
  if (blockBytes_ == kBlockSize || (closeAfter_ && blockBytes_ > 0)) Send();
  else if (closeAfter_) Close(true);
  else CallOwner();
}

void TBlockLoaderPlugin::Close(bool abort) {
  if (busy_) throw EError(StrFormat("%s.Close: plugin state error", ClassName()));
  data_ = nullptr;
  dataCount_ = dataTaken_ = 0;
  // Close(false) with a partial block sends it first; if that transfer starts, the plug-in stays
  // open until TransferDone closes it through closeAfter_.
  if (!abort && open_ && !error_ && blockBytes_ > 0) {
    // The rest is written first; the plug-in closes when its transfer is done.
    closeAfter_ = true;
    Send();
    if (busy_) {
      CallOwner();
      return;
    }
  }
  open_ = false;
  blockBytes_ = 0;
  closeAfter_ = false;
  CallOwner();
}

}  // namespace tolvek
