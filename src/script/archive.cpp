/*
 * Reads and writes an archive file of named entries, each stored behind a fixed-size header of
 * magic, version, data length and name lengths, and each either plain or enciphered. Opening reads
 * only the headers and records where each entry's data sits; an entry is decoded on its first
 * GetValue through DecodeEntry. Write decodes every entry, writes a temporary file, and renames it
 * over the archive after keeping a backup name. TArchiveManager lists open archives sorted by
 * absolute name, so each file is opened once and shared by reference count.
 */
#include "script/archive.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/error.h"
#include "platform/file_paths.h"
#include "platform/text_format.h"
#include "script/name_compare.h"
#include "script/storage_manager.h"
#include "script/string_stream.h"

namespace tolvek {

namespace {

// Reads `count` bytes at the stream's position (deciphered when the stream deciphers).
std::string ReadBytes(TSLCharStream& stream, uint64_t count) {
  std::string bytes;
  // The reservation is capped at 1 MiB, so a large count taken from a header does not allocate
  // everything up front.
  bytes.reserve(static_cast<size_t>(std::min<uint64_t>(count, 1u << 20)));
  while (bytes.size() < count) {
    std::string_view window = stream.ReadWindow();
    // When the stream offers no window, one character is read and the loop tries for a window
    // again.
    if (window.empty()) {
      bytes += static_cast<char>(stream.ReadChar());
      continue;
    }
    // Takes only what is still needed and consumes only that much. Example: count 10 with 4 bytes
    // already read and a 20-byte window gives take 6.
    size_t take = static_cast<size_t>(std::min<uint64_t>(window.size(), count - bytes.size()));
    bytes.append(window.data(), take);
    stream.ConsumeWindow(take);
  }
  return bytes;
}

uint64_t LittleEndian(std::string_view bytes) {
  uint64_t value = 0;
  // The last byte is the most significant: the bytes 01 02 give 0x0201.
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

void AppendLittleEndian(std::string& out, uint64_t value, int size) {
  // Writes the low byte first, the inverse of LittleEndian: 0x0201 at size 2 gives the bytes 01
  // 02.
  for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string ReadWholeFile(const std::string& fileName) {
  std::ifstream in(NativePath(fileName), std::ios::binary);
  if (!in) throw EError(StrFormat("TSLCharFile error: File '%s' couldn't be opened", fileName));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// --- TSLArchiveEntry ---------------------------------------------------------------------------

TSLArchiveEntry::TSLArchiveEntry(TSLArchive& archive, std::string name, TSLStorageFormat format)
    : archive_(archive), name_(std::move(name)), format_(format) {}

TSLObject* TSLArchiveEntry::GetValue() {
  // A pending entry is decoded from the file on its first access.
  if (pending_) archive_.DecodeEntry(*this);
  return value_.Get();
}

void TSLArchiveEntry::SetValue(TSLObject* value) {
  value_ = value;
  // A set value takes the place of both the stored data and any link, so writing uses this value.
  pending_ = false;
  link_ = false;
}

// --- TSLArchive --------------------------------------------------------------------------------

TSLArchive::TSLArchive(TStorageManager& manager, std::string fileName, TStorageAccess access,
                       bool debug)
    : manager_(manager),
      fileName_(std::move(fileName)),
      access_(access),
      debug_(debug),
      entries_(MakeRef<TSLDictionary>()) {}

TSLArchive::~TSLArchive() {
  // Removing the archive from the manager's list means FindArchive does not hand out a destroyed
  // archive.
  if (readFile_) readFile_->Discard();
  TArchiveManager::Instance().ArchiveDestroy(this);
}

void TSLArchive::Open() {
  if (fileName_.empty()) throw EError("Tried to open archive with empty filename");
  exists_ = FileExists(fileName_);
  // A missing file is not an error: the archive starts empty, and Write creates the file.
  if (!exists_) return;
  readFile_ = MakeRef<TSLCryptFile>(NativePath(fileName_));
  readFile_->Open(smRead);
  try {
    ReadHeaders();
  } catch (...) {
    // On a bad header the archive is left without a read file before the error passes on.
    readFile_->Discard();
    readFile_ = nullptr;
    throw;
  }
}

void TSLArchive::ReadHeaders() {
  TSLCryptFile& file = *readFile_;
  const int64_t size = file.GetSize();
  while (file.GetPosition() < size) {
    auto invalid = [] {
      return EError(StrFormat("%s.ReadHeader: Invalid file header in archive", "TSLArchiveEntry"));
    };
    // Each entry must have at least a whole header left in the file.
    if (size - file.GetPosition() < static_cast<int64_t>(TSLArchiveEntry::kHeaderSize))
      throw invalid();
    std::string header = ReadBytes(file, TSLArchiveEntry::kHeaderSize);
    // The fields sit at offsets 0, 8, 10, 18 and 20, in the same order WriteTo writes them.
    uint64_t magic = LittleEndian(std::string_view(header).substr(0, 8));
    uint64_t version = LittleEndian(std::string_view(header).substr(8, 2));
    uint64_t dataLength = LittleEndian(std::string_view(header).substr(10, 8));
    uint64_t nameLength = LittleEndian(std::string_view(header).substr(18, 2));
    uint64_t secondLength = LittleEndian(std::string_view(header).substr(20, 2));
    if (magic != TSLArchiveEntry::kMagic || version != TSLArchiveEntry::kVersion) throw invalid();
    // A header that claims more bytes than the file holds belongs to a damaged archive.
    uint64_t remaining = static_cast<uint64_t>(size - file.GetPosition());
    // The check is done in two steps so no sum can overflow: the names are checked first, then the
    // data against what is left after them. Example: with 100 bytes remaining and 30 bytes of
    // names, a data length of 71 fails.
    if (nameLength + secondLength > remaining ||
        dataLength > remaining - nameLength - secondLength)
      throw invalid();
    std::string name = ReadBytes(file, nameLength);
    // The second field is skipped and its bytes are not kept.
    ReadBytes(file, secondLength);

    TRef<TSLArchiveEntry> entry = MakeRef<TSLArchiveEntry>(*this, name, sfASCII);
    entry->dataStart_ = file.GetPosition();
    entry->dataLength_ = dataLength;
    // The format is detected from the start of the data; an empty entry is taken as plain text.
    entry->format_ = dataLength == 0 ? sfASCII : DetectStorageFormat(file);
    entry->storedFormat_ = entry->format_;
    entry->pending_ = true;
    // Each entry gets its own source ID, named from the archive's name and the entry's name, for
    // positions in decoded scripts.
    entry->sourceID_ = manager_.GetIDManager().Register(EntrySourceName(name));
    entries_->AddObject(name, entry.Get());
    // Seeking from the recorded start skips the data, however much format detection has read.
    file.Seek(entry->dataStart_ + static_cast<int64_t>(dataLength));
  }
}

std::string TSLArchive::StoredText(TSLArchiveEntry& entry) {
  TSLCryptFile& file = *readFile_;
  file.Seek(entry.dataStart_);
  std::string text;
  if (entry.storedFormat_ == sfEASCII) {
    // The text is bounded by the entry's data length, so a damaged entry cannot run on into
    // the next entry's header.
    if (entry.dataLength_ < 8) throw EError("wrong crypt header in stream");
    file.ReadCryptHeader();
    file.SetCipherActive(true);
    try {
      text = ReadBytes(file, entry.dataLength_ - 8);
    } catch (...) {
      // The cipher is switched off on every path, so later header reads are plain.
      file.SetCipherActive(false);
      throw;
    }
    file.SetCipherActive(false);
  } else {
    text = ReadBytes(file, entry.dataLength_);
  }
  return text;
}

void TSLArchive::DecodeEntry(TSLArchiveEntry& entry) {
  std::string text = StoredText(entry);
  TRef<TSLStringStream> stream = MakeRef<TSLStringStream>();
  // An entry has no file the debugger could show, so the text its positions point into stays
  // with its registration; only when there are positions, as only a debugged script needs it.
  stream->LoadText(text);
  stream->SetStorageID(entry.sourceID_);
  entry.value_ = manager_.DecodeFrom(*stream, debug_);
  entry.pending_ = false;
  // The entry's registration gets the decoded value, and it gets the source text only when
  // debugging.
  TStorageIDInfo& source = manager_.GetIDManager().GetIDInfo(entry.sourceID_);
  source.Value = entry.value_;
  source.Text = debug_ ? std::move(text) : std::string();
  source.HasText = debug_;
}

TSLArchiveEntry& TSLArchive::EntryAt(int32_t index) const {
  return *static_cast<TSLArchiveEntry*>(entries_->GetObjAtIndex(index));
}

TSLArchiveEntry* TSLArchive::FindEntry(const std::string& name) const {
  int32_t index = entries_->IndexOfName(name);
  // A negative index from IndexOfName means no entry has that name.
  return index < 0 ? nullptr : &EntryAt(index);
}

TSLArchiveEntry& TSLArchive::AddEntry(const std::string& name, TSLStorageFormat format,
                                      TSLObject* value) {
  TRef<TSLArchiveEntry> entry = MakeRef<TSLArchiveEntry>(*this, name, format);
  entry->value_ = value;
  // A new entry is not pending: its value is set directly, and it gets its own source ID.
  entry->sourceID_ = manager_.GetIDManager().Register(EntrySourceName(name));
  entries_->AddObject(name, entry.Get());
  return *entry;
}

TSLArchiveEntry& TSLArchive::AddLink(const std::string& name, TSLStorageFormat format,
                                     const std::string& externalFile) {
  TSLArchiveEntry& entry = AddEntry(name, format, nullptr);
  entry.link_ = true;
  // Without an external file, the link points to the entry's own source name.
  entry.linkPath_ = externalFile.empty() ? EntrySourceName(name) : externalFile;
  return entry;
}

void TSLArchive::RemoveEntry(const std::string& name) { entries_->RemoveObjectChecked(name); }

// Removes the entry by its own name, so the index must be in range.
void TSLArchive::RemoveEntryAt(int32_t index) { entries_->RemoveObject(EntryAt(index).GetName()); }

void TSLArchive::Clear() { entries_->Clear(); }

std::string TSLArchive::EntrySourceName(const std::string& entryName) const {
  return ChangeExtension(fileName_, "") + "\\" + entryName;
}

std::string TSLArchive::EntryText(TSLArchiveEntry& entry) {
  // A link's text is read from its external file, and a pending entry's text is copied straight
  // from the archive without decoding; only a decoded value is turned back into text.
  if (entry.link_) return ReadWholeFile(entry.linkPath_);
  if (entry.pending_) return StoredText(entry);
  return manager_.ObjToStr(entry.GetValue());
}

void TSLArchive::WriteTo(const std::string& fileName) {
  TRef<TSLCryptFile> file = MakeRef<TSLCryptFile>(fileName);
  file->Rewrite();
  try {
    for (int32_t i = 0; i < entries_->GetCount(); ++i) {
      TSLArchiveEntry& entry = EntryAt(i);
      std::string data = EntryText(entry);
      bool enciphered = entry.format_ == sfEASCII;
      std::string header;
      AppendLittleEndian(header, TSLArchiveEntry::kMagic, 8);
      AppendLittleEndian(header, TSLArchiveEntry::kVersion, 2);
      // An enciphered entry's length counts its 8-byte crypt header, matching what StoredText
      // subtracts.
      AppendLittleEndian(header, data.size() + (enciphered ? 8 : 0), 8);
      AppendLittleEndian(header, entry.name_.size(), 2);
      // The second length is always written as zero, so no second field follows the name.
      AppendLittleEndian(header, 0, 2);
      header += entry.name_;
      file->Write(header);
      if (enciphered) {
        file->WriteCryptHeader();
        file->SetCipherActive(true);
        file->Write(data);
        file->SetCipherActive(false);
      } else {
        file->Write(data);
      }
    }
    // The file is closed only after every entry is written; on any failure the partial file is
    // discarded and the error passes on.
    file->Close();
  } catch (...) {
    file->SetCipherActive(false);
    file->Discard();
    throw;
  }
}

void TSLArchive::Write() {
  // Every entry is decoded first: the old file is about to be replaced.
  for (int32_t i = 0; i < entries_->GetCount(); ++i) EntryAt(i).GetValue();
  // Names longer than the 2-byte length field allows are refused before any file is written.
  for (int32_t i = 0; i < entries_->GetCount(); ++i)
    if (EntryAt(i).name_.size() > 0xFFFF)
      throw EError(StrFormat("%s.Write: entry name too long", ClassName()));
  std::string target = NativePath(fileName_);
  // The temporary file sits beside the archive, so the rename stays within one filesystem.
  std::string tempName = ChangeExtension(target, ".tmp");
  WriteTo(tempName);
  Replace(tempName);
  exists_ = true;
}

void TSLArchive::Replace(const std::string& tempName) {
  namespace fs = std::filesystem;
  std::string target = NativePath(fileName_);
  std::string backupName = ChangeExtension(target, ".bak");
  std::error_code ec;
  // replaced carries success across both steps, so a single error names both the target and the
  // temporary file.
  bool replaced = true;
  // The backup is a second name of the old file (a copy where links are not possible), and the
  // rename replaces the old name in one step: a program killed in between still leaves the
  // archive under its own name.
  if (fs::exists(target, ec)) {
    fs::remove(backupName, ec);
    fs::create_hard_link(target, backupName, ec);
    // A failed hard link falls back to a copy. If both fail, the rename is not tried and the error
    // is raised with the old file untouched.
    if (ec) fs::copy_file(target, backupName, fs::copy_options::overwrite_existing, ec);
    if (ec) replaced = false;
  }
  if (replaced) {
    fs::rename(tempName, target, ec);
    if (ec) replaced = false;
  }
  if (!replaced)
    throw EError(StrFormat(
        "%s.Write: error while writing into archive;could not replace file '%s' with '%s'",
        ClassName(), target, tempName));
}

// --- TArchiveManager ---------------------------------------------------------------------------

TArchiveManager& TArchiveManager::Instance() {
  // A function-local static, created on first use.
  static TArchiveManager manager;
  return manager;
}

namespace {

// Archives are known by their absolute file name, however a caller writes it, so that one file
// is open only once.
std::string ArchiveKey(const std::string& fileName) {
  if (fileName.empty()) return {};
  // Example: "a/../b.arc" resolved from the directory /x gives "/x/b.arc".
  return std::filesystem::absolute(NativePath(fileName)).lexically_normal().string();
}

}  // namespace

TSLArchive* TArchiveManager::FindArchive(const std::string& fileName) const {
  std::string key = ArchiveKey(fileName);
  // The binary search relies on archives_ staying sorted by CompareNames, which the insertion
  // below keeps.
  auto it = std::lower_bound(archives_.begin(), archives_.end(), key,
                             [](const TSLArchive* a, const std::string& name) {
                               return CompareNames(a->GetFileName(), name) < 0;
                             });
  return it != archives_.end() && CompareNames((*it)->GetFileName(), key) == 0 ? *it : nullptr;
}

TSLArchive* TArchiveManager::GetArchive(TStorageManager& manager, const std::string& fileName,
                                        TStorageAccess access, bool debug) {
  if (TSLArchive* open = FindArchive(fileName)) {
    // An archive that is already open is shared: it is retained and then autoreleased, just as a
    // new archive is autoreleased below.
    open->Retain();
    open->AutoRelease();
    return open;
  }
  // The archive is stored under its absolute name, so its GetFileName matches the keys of later
  // lookups.
  TRef<TSLArchive> archive = MakeRef<TSLArchive>(manager, ArchiveKey(fileName), access, debug);
  archive->Open();
  auto it = std::lower_bound(archives_.begin(), archives_.end(), archive.Get(),
                             [](const TSLArchive* a, const TSLArchive* b) {
                               return CompareNames(a->GetFileName(), b->GetFileName()) < 0;
                             });
  // Inserting at the lower bound keeps the list sorted.
  archives_.insert(it, archive.Get());
  return archive.AutoRelease();
}

void TArchiveManager::ArchiveDestroy(TSLArchive* archive) {
  // An archive that failed to open was never listed; nothing to remove then.
  auto it = std::find(archives_.begin(), archives_.end(), archive);
  // The list holds plain pointers without retaining them, so this removal keeps it from pointing
  // at freed archives.
  if (it != archives_.end()) archives_.erase(it);
}

}  // namespace tolvek
