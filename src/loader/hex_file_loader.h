// Loading an Intel HEX file into a drive's flash through its loader service: the work behind the
// debug menu's "&Loader Demo" window, kept free of windows so that it runs and is tested without
// a display. It connects a loader client to a device's "LoaderService", and on "Load" feeds the
// file's data records to the "WriteFlash" plug-in, one record per callback, with the record
// number as the action text and the share of the file read as the progress.
//
// Main scheduler only. A file that is not a well-formed HEX file is refused at its first bad
// record, before that record's bytes are handed on; "file successfully loaded." is said only when
// the drive has taken every block.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "loader/hex_file_reader.h"
#include "loader/loader_client.h"

namespace tolvek {

class TDeviceManager;
class TLoaderService;

class THexFileLoader {
public:
  enum TOutcome : uint8_t { hoNone, hoLoaded, hoAborted, hoFormatError, hoFailed };
  static constexpr const char* kCaption = "Load Hex-File";

  THexFileLoader();
  ~THexFileLoader();
  THexFileLoader(const THexFileLoader&) = delete;
  THexFileLoader& operator=(const THexFileLoader&) = delete;

  const char* ClassName() const { return "THexFileLoader"; }

  // Connects a new client to the "LoaderService" of the device `deviceName` (the device
  // manager's errors when there is none).
  void Connect(TDeviceManager& devices, const std::string& deviceName);
  void Connect(TLoaderService& service);
  bool IsConnected() const;
  // Whether a load is under way.
  bool IsLoading() const { return loading_; }

  // Starts loading `fileName`: "file with name '%s' doesn't exist" when it is missing; a beep
  // and nothing else when not connected or still loading.
  void Load(const std::string& fileName);
  // Asks the running load to stop at its next record (what the dialog's "Abort" does).
  void RequestAbort();

  TOutcome Outcome() const { return outcome_; }
  TLoaderClient& Client() { return *client_; }

  // The window's log lines ("file successfully loaded.", ...).
  std::function<void(const std::string& line)> OnLog;
  // After each record: the action text and the progress.
  std::function<void(const std::string& actionText, int progress)> OnProgress;
  // The load has ended (Outcome says how).
  std::function<void()> OnFinished;

private:
  void Callback(TLoaderClient& client);
  void TurnEnded(bool failed, const std::string& errorText);
  void Log(const std::string& line);

  std::unique_ptr<TLoaderClient> client_;
  THexFileReader reader_;
  bool loading_ = false;
  bool first_ = true;
  TOutcome outcome_ = hoNone;
};

}  // namespace tolvek
