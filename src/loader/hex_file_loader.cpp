// The HEX file load behind the "&Loader Demo" window.
#include "loader/hex_file_loader.h"

#include <filesystem>

#include "devices/device_manager.h"
#include "loader/loader_service.h"
#include "platform/error.h"
#include "platform/number_text.h"
#include "platform/text_format.h"
#include "platform/user_interface.h"

namespace tolvek {

// The client's end-of-turn notice is routed to TurnEnded. The lambda keeps `this`, and the client
// is owned by this loader, so the client goes with it.
THexFileLoader::THexFileLoader() : client_(std::make_unique<TLoaderClient>()) {
  client_->Caption = kCaption;
  client_->OnTurnEnded = [this](TLoaderClient&, bool failed, const std::string& errorText) {
    TurnEnded(failed, errorText);
  };
}

THexFileLoader::~THexFileLoader() = default;

void THexFileLoader::Connect(TDeviceManager& devices, const std::string& deviceName) {
  TDeviceService& service = devices.GetDeviceService(deviceName, "LoaderService");
  // The cast makes sure the device's "LoaderService" is really a loader service; otherwise
  // EInvalidCast is thrown.
  auto* loader = dynamic_cast<TLoaderService*>(&service);
  if (!loader) throw EInvalidCast();
  Connect(*loader);
}

void THexFileLoader::Connect(TLoaderService& service) { client_->Connect(service); }

bool THexFileLoader::IsConnected() const { return client_->Service() != nullptr; }

void THexFileLoader::Load(const std::string& fileName) {
  std::error_code error;
  // The existence check comes first, so a missing file throws even while a load is running or the
  // loader is not connected.
  if (!std::filesystem::is_regular_file(fileName, error))
    throw EError(StrFormat("file with name '%s' doesn't exist", fileName));
  if (loading_ || client_->State() != TLoaderClient::csConnected) {
    UserInterface().Beep();
    return;
  }
  // A file that exists but cannot be opened as a regular file gets the same message.
  if (!reader_.Open(fileName)) throw EError(StrFormat("file with name '%s' doesn't exist", fileName));
  // The per-load state is reset before the turn is asked for, so a second load starts with the
  // plug-in step and no outcome.
  first_ = true;
  outcome_ = hoNone;
  loading_ = true;
  try {
    client_->Execute([this](TLoaderClient& client) { Callback(client); });
  } catch (...) {
    // If the turn is refused, for example because the client is not connected, these are undone so
    // that the next Load is not taken as still loading.
    loading_ = false;
    reader_.Close();
    throw;
  }
}

void THexFileLoader::RequestAbort() { client_->RequestAbort(); }

void THexFileLoader::Callback(TLoaderClient& client) {
  // Abort is checked before anything else, so no further record is read once the button has been
  // pressed.
  if (client.AbortRequested()) {
    client.Abort();
    reader_.Close();
    outcome_ = hoAborted;
    return;
  }
  if (first_) {
    // The plug-in is named once per load, in its first callback.
    client.SetPlugin("WriteFlash");
    first_ = false;
  }
  const THexFileReader::TResult result = reader_.Next();
  // The count includes extended-address records and empty data records. For example, a 04 record
  // followed by the first data record gives "Line Nr. 2".
  const std::string action = "Line Nr. " + FormatInt(reader_.Records());
  const int progress = reader_.Progress();
  client.SetActionText(action);
  client.SetProgress(progress);
  if (OnProgress) OnProgress(action, progress);
  switch (result) {
    case THexFileReader::hfData:
      // The pointer points into the reader's current record, which the next call to Next
      // overwrites.
      client.SetData(reader_.Address(), const_cast<uint8_t*>(reader_.Data()), false, reader_.Count());
      return;
    case THexFileReader::hfEnd:
      client.Finish();
      reader_.Close();
      outcome_ = hoLoaded;
      return;
    case THexFileReader::hfError:
      // The bad record's bytes are never handed on; the turn is ended with Abort instead.
      client.Abort();
      reader_.Close();
      outcome_ = hoFormatError;
      return;
  }
}

void THexFileLoader::TurnEnded(bool failed, const std::string& errorText) {
  loading_ = false;
  reader_.Close();
  // A failed turn overrides what the callbacks recorded, so a load that reached hoLoaded but was
  // not taken by the drive is logged with the service's error text. hoNone and hoFailed also log
  // that text.
  if (failed) outcome_ = hoFailed;
  switch (outcome_) {
    case hoLoaded: Log("file successfully loaded."); break;
    case hoAborted: Log("file loading aborted by user."); break;
    case hoFormatError: Log("format error in hex file."); break;
    default: Log(errorText); break;
  }
  if (OnFinished) OnFinished();
}

void THexFileLoader::Log(const std::string& line) {
  // Lines reach the service's dialog only while connected; OnLog gets them either way.
  if (TLoaderService* service = client_->Service()) service->Dialog().AddLogText(line);
  if (OnLog) OnLog(line);
}

}  // namespace tolvek
