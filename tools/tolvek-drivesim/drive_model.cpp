// The simulated drive's memory map, status word and information blocks.
#include "drive_model.h"

#include <algorithm>
#include <tuple>

#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

namespace {

// The two bytes every information block record starts with. EncodeInfoNode writes them first, and
// FindInfoBlock only considers offsets where both appear.
constexpr uint8_t InfoMark0 = 'Q', InfoMark1 = 'I';
// The smallest record the PC accepts as an information block.
constexpr uint16_t InfoBlockMinSize = 34;

// Appends the low `width` bytes of value, least significant first: value 0x0100 with width 2
// appends 0x00 then 0x01. Callers here pass widths of 2 to 4.
void PutLe(std::vector<uint8_t>& out, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Overwrites bytes in place from offset on, copying at most `width` characters and cutting longer
// text. No terminator is written, so the zeros after a short text come from the caller's earlier
// resize.
void PutText(std::vector<uint8_t>& out, size_t offset, const std::string& text, size_t width) {
  for (size_t i = 0; i < width && i < text.size(); ++i) out[offset + i] = static_cast<uint8_t>(text[i]);
}

// Little-endian 16-bit value; bytes[offset] and bytes[offset + 1] must both lie inside the vector.
uint16_t GetLe16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

[[noreturn]] void Refuse(TDriveStatus status) { throw EDriveStatus{status}; }

}  // namespace

// All checks run before any memory is built. The address step must divide the data width so that
// BytesPerAddress is whole: data width 2 with step 2 gives 1 byte per address, data width 4 with
// step 1 gives 4.
TDriveModel::TDriveModel(const TDriveConfig& config) : config_(config) {
  if (config.addressWidth < 2 || config.addressWidth > 4)
    throw EError(StrFormat("address width %d: the drive supports 2 to 4 bytes", config.addressWidth));
  if (config.dataWidth != 1 && config.dataWidth != 2 && config.dataWidth != 4)
    throw EError(StrFormat("data width %d: the drive supports 1, 2 or 4 bytes", config.dataWidth));
  if (config.addressStep == 0 || config.dataWidth % config.addressStep != 0)
    throw EError(StrFormat("address step %d does not divide the data width %d", config.addressStep,
                           config.dataWidth));
  if (config.maxFrame < 16)
    throw EError(StrFormat("maximum frame length %d: at least 16 bytes are needed", config.maxFrame));
  if (config.name.size() > 16)
    throw EError(StrFormat("device name '%s' is longer than 16 characters", config.name));
  // The number of addresses the address width can express, e.g. 0x1000000 for 3 bytes; it is kept
  // in 64 bits because 4 bytes give 2^32.
  const uint64_t space = uint64_t{1} << (8 * config.addressWidth);
  const uint32_t regionAddresses = static_cast<uint32_t>(RegionBytes / BytesPerAddress());
  // Both regions hold up to 1 MiB; narrow addresses get less of each.
  if (config.flashBase == 0 || config.flashBase + uint64_t{InfoBlockSize} > space)
    throw EError(StrFormat("flash base $%X: the flash must lie above RAM and within %d-byte addresses",
                           config.flashBase, config.addressWidth));
  // RAM starts at address 0 and ends at the flash base or after the region's addresses, whichever
  // comes first. Example: 1 byte per address and flash base 0x800000 give 0x100000 RAM addresses.
  ram_.base = 0;
  ram_.addresses = std::min(regionAddresses, config.flashBase);
  ram_.bytes.assign(ram_.addresses * BytesPerAddress(), 0x00);
  flash_.base = config.flashBase;
  // Flash is also cut at the end of the address space: 3-byte addresses with base 0x800000 leave
  // 0x800000 addresses, so the 0x100000 region limit applies.
  flash_.addresses = static_cast<uint32_t>(std::min<uint64_t>(regionAddresses, space - config.flashBase));
  // Flash starts erased (all 0xFF), so a first WriteFlash of any byte passes the clear-bits-only
  // check.
  flash_.bytes.assign(flash_.addresses * BytesPerAddress(), 0xFF);
  running_ = config.running;
  // At least one instance exists even when instanceCount is 0 or negative; every instance starts
  // as isDefaults.
  instances_.assign(static_cast<size_t>(std::max(config.instanceCount, 1)), isDefaults);
}

// Layout: protocol, address width, data width, address step and maximum frame as single bytes,
// then four 16-bit little-endian words, the flash base in addressWidth bytes and the name
// zero-padded to 16 bytes. With 3-byte addresses that is 5 + 8 + 3 + 16 = 32 bytes.
std::vector<uint8_t> TDriveModel::LoginData() const {
  std::vector<uint8_t> out{config_.protocol, config_.addressWidth, config_.dataWidth,
                           config_.addressStep, config_.maxFrame};
  PutLe(out, config_.word1, 2);
  PutLe(out, config_.deviceType, 2);
  PutLe(out, config_.word3, 2);
  PutLe(out, config_.word4, 2);
  PutLe(out, config_.flashBase, config_.addressWidth);
  const size_t nameAt = out.size();
  out.resize(nameAt + 16, 0x00);
  PutText(out, nameAt, config_.name, 16);
  return out;
}

// RAM is tried before flash. The start must lie within a region's addresses, and the whole byte
// range must lie within that same region, so a range running from RAM into flash is refused rather
// than split. A count of 0 checks only the start. Example with 1 byte per address and 0x100000 RAM
// addresses: address 0xFFFFF with count 2 is refused.
std::pair<const TDriveModel::TRegion*, size_t> TDriveModel::Locate(uint32_t address,
                                                                    size_t count) const {
  for (const TRegion* region : {&ram_, &flash_}) {
    if (address < region->base || address - region->base >= region->addresses) continue;
    const size_t offset = size_t{address - region->base} * BytesPerAddress();
    if (offset + count > region->bytes.size()) Refuse(dsBadAddress);
    return {region, offset};
  }
  // No region holds the address, e.g. one in the gap between the end of RAM and the flash base.
  Refuse(dsBadAddress);
}

// The const overload does the lookup; the region it returns belongs to this non-const model, so
// its constness can be dropped.
std::pair<TDriveModel::TRegion*, size_t> TDriveModel::Locate(uint32_t address, size_t count) {
  auto [region, offset] = static_cast<const TDriveModel*>(this)->Locate(address, count);
  return {const_cast<TRegion*>(region), offset};
}

// Only a read starting below the end of RAM gets the live-signal overlay, at RAM byte position
// address times bytes per address (RAM starts at 0). Flash never lies below the end of RAM, so
// flash reads return stored bytes.
std::vector<uint8_t> TDriveModel::Read(uint32_t address, size_t count) const {
  std::vector<uint8_t> bytes = ReadStored(address, count);
  if (liveSignals_ && address < ram_.base + ram_.addresses)
    liveSignals_->Overlay(uint64_t{address} * BytesPerAddress(), BytesPerAddress(), bytes, TSimClock::now());
  return bytes;
}

// Parameter reads use this, so live signals never reach a parameter value.
std::vector<uint8_t> TDriveModel::ReadStored(uint32_t address, size_t count) const {
  auto [region, offset] = Locate(address, count);
  return {region->bytes.begin() + offset, region->bytes.begin() + offset + count};
}

// A count of 0 checks only the start. Copying stops at the first zero byte (not included), after
// maxLength bytes or at the end of that region, and never crosses into the other region.
std::vector<uint8_t> TDriveModel::ReadString(uint32_t address, size_t maxLength) const {
  auto [region, offset] = Locate(address, 0);
  std::vector<uint8_t> out;
  for (size_t i = offset; i < region->bytes.size() && out.size() < maxLength && region->bytes[i];
       ++i)
    out.push_back(region->bytes[i]);
  return out;
}

// Locate runs first, so an unmapped range fails with dsBadAddress before the memory check. RAM
// takes any write. Flash takes only a range that lies inside one parameter's ROM field, and that
// copy skips WriteFlash's erase rule.
void TDriveModel::WriteMemory(uint32_t address, const std::vector<uint8_t>& data) {
  auto [region, offset] = Locate(address, data.size());
  if (region != &ram_ && !InParameterRom(address, data.size())) Refuse(dsWrongMemory);
  std::copy(data.begin(), data.end(), region->bytes.begin() + offset);
}

void TDriveModel::RequireStopped() const {
  if (running_) Refuse(dsProgramRunning);
}

// Refusals in order: unmapped range (dsBadAddress), range outside flash (dsWrongMemory), running
// program (dsProgramRunning), then any bit that would go from 0 to 1 (dsFlashNotErased).
void TDriveModel::WriteFlash(uint32_t address, const std::vector<uint8_t>& data) {
  auto [region, offset] = Locate(address, data.size());
  if (region != &flash_) Refuse(dsWrongMemory);
  RequireStopped();
  // Programming can only clear bits; anything else needs an erase first.
  for (size_t i = 0; i < data.size(); ++i)
    if (data[i] & ~region->bytes[offset + i]) Refuse(dsFlashNotErased);
  // Reached only when every byte passed, so a refusal leaves flash unchanged. Example: a stored
  // 0xF0 accepts 0x30 (0x30 & 0x0F is 0) but refuses 0x0F.
  std::copy(data.begin(), data.end(), region->bytes.begin() + offset);
  // Only successful writes count; the total grows until TakeProgrammedBytes reads and clears it.
  programmedBytes_ += data.size();
}

void TDriveModel::EraseFlash(uint32_t address) {
  auto [region, offset] = Locate(address, 0);
  if (region != &flash_) Refuse(dsWrongMemory);
  RequireStopped();
  // The sector is the byte offset within flash rounded down to 64 KiB: offset 0x1ABCD selects
  // 0x10000..0x1FFFF.
  const size_t sector = offset / FlashSectorBytes * FlashSectorBytes;
  // The stuck address goes through the same conversion. A negative one, or one below the flash
  // base, never matches, and a match refuses before anything is erased.
  if (config_.stuckSectorAddress >= int64_t{flash_.base}) {
    const uint64_t stuck = (static_cast<uint64_t>(config_.stuckSectorAddress) - flash_.base) * BytesPerAddress();
    if (stuck / FlashSectorBytes * FlashSectorBytes == sector) Refuse(dsFlashNotErased);
  }
  // When flash ends early, the last sector is shorter than 64 KiB, so the fill stops at the end of
  // flash.
  std::fill_n(region->bytes.begin() + sector, std::min<size_t>(FlashSectorBytes, region->bytes.size() - sector), 0xFF);
}

// The source must lie wholly in RAM. The bytes then pass through WriteFlash, so the same flash
// checks apply and they count as programmed bytes.
void TDriveModel::CopyRamToFlash(uint32_t ramAddress, uint32_t flashAddress, size_t count) {
  auto [source, offset] = Locate(ramAddress, count);
  if (source != &ram_) Refuse(dsWrongMemory);
  WriteFlash(flashAddress, {source->bytes.begin() + offset, source->bytes.begin() + offset + count});
}

// Scans address by address from the later of `address` and the flash base. A match needs: an
// offset aligned to the data width; both marks; a size field of at least 34 that is a multiple of
// the data width and fits in flash; and, unless selector is 0, a type equal to selector. With 1
// byte per address and data width 2, odd offsets are skipped.
TInfoBlockRef TDriveModel::FindInfoBlock(uint32_t address, uint8_t selector) const {
  const size_t step = BytesPerAddress();
  const std::vector<uint8_t>& bytes = flash_.bytes;
  // The bound is 64-bit because base plus addresses can reach 2^32 with 4-byte addresses.
  for (uint64_t at = std::max(address, flash_.base); at < uint64_t{flash_.base} + flash_.addresses;
       ++at) {
    const size_t offset = (at - flash_.base) * step;
    if (offset % config_.dataWidth != 0 || offset + InfoBlockMinSize > bytes.size()) continue;
    if (bytes[offset] != InfoMark0 || bytes[offset + 1] != InfoMark1) continue;
    const uint16_t size = GetLe16(bytes, offset + 2);
    const uint16_t type = GetLe16(bytes, offset + 4);
    if (size < InfoBlockMinSize || size % config_.dataWidth != 0 || offset + size > bytes.size())
      continue;
    if (selector != 0 && type != selector) continue;
    return {static_cast<uint32_t>(at), type, size};
  }
  // Covers both no match and a start at or past the end of flash.
  Refuse(dsNoInfoBlock);
}

// Layout: marks at 0, size 64 at 2, type at 4, index at 6, zeros at 8..11, name at 12..27. A
// type-2 record has its 32-bit little-endian start address at 28..31; other types have subName at
// 28..43. Then version at 44, subVersion at 46 and extra at 48..63. Texts are cut to 16 bytes and
// zero-padded.
std::vector<uint8_t> TDriveModel::EncodeInfoNode(const TInfoNode& node, uint16_t index) const {
  std::vector<uint8_t> out{InfoMark0, InfoMark1};
  PutLe(out, InfoBlockSize, 2);
  PutLe(out, node.type, 2);
  PutLe(out, index, 2);
  out.resize(InfoBlockSize, 0x00);
  PutText(out, 12, node.name, 16);
  if (node.type == 2) {
    for (size_t i = 0; i < 4; ++i) out[28 + i] = static_cast<uint8_t>(node.startAddress >> (8 * i));
  } else {
    PutText(out, 28, node.subName, 16);
  }
  out[44] = static_cast<uint8_t>(node.version);
  out[45] = static_cast<uint8_t>(node.version >> 8);
  out[46] = static_cast<uint8_t>(node.subVersion);
  out[47] = static_cast<uint8_t>(node.subVersion >> 8);
  PutText(out, 48, node.extra, 16);
  return out;
}

// The size check runs before anything is written: 64-byte records fit 1024 to a 64 KiB sector.
// Records are copied straight into flash, bypassing WriteFlash, so no erase or running check
// applies and nothing counts as programmed bytes.
void TDriveModel::InstallInfoBlocks(const std::vector<TInfoNode>& nodes) {
  // With 2 bytes per address, each record spans 32 addresses, the step between consecutive
  // records.
  const uint32_t addressesPerBlock = static_cast<uint32_t>(InfoBlockSize / BytesPerAddress());
  if (nodes.size() * InfoBlockSize > std::min<size_t>(FlashSectorBytes, flash_.bytes.size()))
    throw EError(StrFormat("%d information blocks do not fit the first flash sector", nodes.size()));
  uint32_t address = flash_.base;
  for (size_t i = 0; i < nodes.size(); ++i, address += addressesPerBlock) {
    auto [region, offset] = Locate(address, InfoBlockSize);
    const std::vector<uint8_t> record = EncodeInfoNode(nodes[i], static_cast<uint16_t>(i));
    std::copy(record.begin(), record.end(), region->bytes.begin() + offset);
  }
}

// readyAt_ starts at the clock's epoch and only Reset moves it. Ready and running together give
// 0xC000.
uint16_t TDriveModel::StatusWord(TSimClock::time_point now) const {
  return static_cast<uint16_t>((now >= readyAt_ ? StatusReady : 0) | (running_ ? ProgramRunning : 0));
}

void TDriveModel::RequireReady(TSimClock::time_point now) const {
  if (now < readyAt_) Refuse(dsNotReady);
}

// Visits type-2 blocks in flash order, each search restarting one address after the last block
// found. When none is left, the lookup's dsNoInfoBlock becomes dsBadArgument. Neither readiness
// nor a running program is checked.
void TDriveModel::StartProgram(uint32_t address) {
  // Only an address that an executable firmware block names as its program start is startable.
  for (uint32_t from = flash_.base;;) {
    TInfoBlockRef block;
    try {
      block = FindInfoBlock(from, 2);
    } catch (const EDriveStatus&) {
      Refuse(dsBadArgument);
    }
    const std::vector<uint8_t> record = Read(block.address, block.size);
    // Bytes 28..31 hold the start address as EncodeInfoNode writes it; the minimum block size of
    // 34 keeps them inside the record.
    const uint32_t start = static_cast<uint32_t>(record[28] | record[29] << 8 | record[30] << 16 |
                                                 uint32_t{record[31]} << 24);
    if (start == address) break;
    from = block.address + 1;
  }
  running_ = true;
}

// Kept RAM ranges are read before RAM is zeroed and written back afterwards. Parameters reload
// from ROM last, so a RAM parameter field inside a kept range ends with its reloaded value. The
// drive then stays not ready for resetTimeMs.
void TDriveModel::Reset(TSimClock::time_point now) {
  running_ = false;
  std::vector<std::vector<uint8_t>> kept;
  for (const auto& [address, count] : kept_) kept.push_back(Read(address, count));
  std::fill(ram_.bytes.begin(), ram_.bytes.end(), 0x00);
  for (size_t i = 0; i < kept_.size(); ++i) WriteMemory(kept_[i].first, kept[i]);
  ReloadParametersFromRom();
  readyAt_ = now + std::chrono::milliseconds(config_.resetTimeMs);
}

// Works in two passes. First the 16-bit word behind every bit or bit-field parameter is zeroed in
// ROM and RAM, and only then are defaults written, so bit parameters sharing a word do not clear
// each other's defaults. Memory written by earlier installs stays as it is.
size_t TDriveModel::InstallParameters(TParameterTable table) {
  parameters_ = std::move(table);
  size_t outside = 0;
  // A bit keeps the rest of its word, which in erased flash would be all ones.
  for (const TDriveParameter& p : parameters_.All()) {
    if (p.layout != TParameterLayout::plBit && p.layout != TParameterLayout::plBits) continue;
    for (TParameterMemory memory : {pmRom, pmRam}) {
      if (!(memory == pmRom ? p.HasRom() : p.HasRam())) continue;
      try {
        auto [region, offset] = Locate(memory == pmRom ? p.romAddress : p.ramAddress, 2);
        region->bytes[offset] = region->bytes[offset + 1] = 0x00;
      } catch (const EDriveStatus&) {
        // counted below
      }
    }
  }
  for (const TDriveParameter& p : parameters_.All()) {
    // Each memory on its own: a ROM field beyond the map must not cost the RAM value its default.
    bool fits = true;
    for (TParameterMemory memory : {pmRom, pmRam}) {
      if (!(memory == pmRom ? p.HasRom() : p.HasRam())) continue;
      try {
        PutParameter(p, memory, p.defaultValue);
      } catch (const EDriveStatus&) {
        fits = false;
      }
    }
    // A parameter counts once, however many of its memories failed.
    if (!fits) ++outside;
  }
  return outside;
}

// Each RAM field receives the ROM value where the parameter has one, otherwise its default; a bit
// value is re-placed at the RAM bit position. The parameter is skipped if either its ROM read or
// its RAM write is refused.
void TDriveModel::ReloadParametersFromRom() {
  for (const TDriveParameter& p : parameters_.All()) {
    if (!p.HasRam()) continue;
    try {
      PutParameter(p, pmRam, p.HasRom() ? GetParameter(p, pmRom) : p.defaultValue);
    } catch (const EDriveStatus&) {
      // Outside the memory map: its requests are refused anyway.
    }
  }
}

const TDriveParameter& TDriveModel::FindParameter(uint16_t upid) const {
  const TDriveParameter* p = parameters_.Find(upid);
  if (!p) Refuse(dsUnknownParameter);
  return *p;
}

std::vector<uint8_t> TDriveModel::ReadParameter(uint16_t upid, TParameterMemory memory) const {
  const TDriveParameter& p = FindParameter(upid);
  if (!(memory == pmRom ? p.HasRom() : p.HasRam())) Refuse(dsParameterAccess);
  return GetParameter(p, memory);
}

// Checks in order: write permission for each memory asked for; length (a string up to maxText
// bytes, anything else exactly size); bit-field range; then both locations. With bitWidth 3,
// 0x0007 passes and 0x0008 is refused. A single-bit value passes with any two bytes.
void TDriveModel::WriteParameter(uint16_t upid, bool rom, bool ram, const std::vector<uint8_t>& value) {
  const TDriveParameter& p = FindParameter(upid);
  if ((rom && !(p.addrUsage & AuWriteRom)) || (ram && !(p.addrUsage & AuWriteRam))) Refuse(dsParameterAccess);
  if (p.layout == TParameterLayout::plString ? value.size() > p.maxText : value.size() != p.size)
    Refuse(dsBadLength);
  if (p.layout == TParameterLayout::plBits && (value[0] | value[1] << 8) >> p.bitWidth != 0)
    Refuse(dsBadArgument);
  // Both fields are located before either is written, so a refusal changes nothing.
  if (rom) Locate(p.romAddress, p.FieldBytes());
  if (ram) Locate(p.ramAddress, p.FieldBytes());
  if (rom) PutParameter(p, pmRom, value);
  if (ram) PutParameter(p, pmRam, value);
}

// Bit values come back as two little-endian bytes: field word 0x0350 with bit 4 and width 4 gives
// (0x0350 >> 4) & 0xF = 5, sent as 05 00. A string ends at its first zero byte, or fills the field
// if it has none.
std::vector<uint8_t> TDriveModel::GetParameter(const TDriveParameter& p, TParameterMemory memory) const {
  const uint32_t address = memory == pmRom ? p.romAddress : p.ramAddress;
  const uint8_t bit = memory == pmRom ? p.romBit : p.ramBit;
  // Parameters by identifier serve the stored value: live signals are memory reads only.
  const std::vector<uint8_t> field = ReadStored(address, p.FieldBytes());
  switch (p.layout) {
    case TParameterLayout::plBytes:
      return field;
    case TParameterLayout::plBit:
      return {static_cast<uint8_t>((GetLe16(field, 0) >> bit) & 1), 0};
    case TParameterLayout::plBits: {
      const uint16_t value = static_cast<uint16_t>((GetLe16(field, 0) >> bit) & ((1u << p.bitWidth) - 1));
      return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    }
    case TParameterLayout::plString:
      return {field.begin(), std::find(field.begin(), field.end(), uint8_t{0})};
  }
  return field;
}

// Bit layouts read, modify and write the 16-bit word, so other bits keep their values. Width 1 at
// bit 3 gives mask 0x0008, and any nonzero plBit value sets the bit. A string field is zeroed over
// its full size before the copy, so a shorter value stays terminated.
void TDriveModel::PutParameter(const TDriveParameter& p, TParameterMemory memory,
                               const std::vector<uint8_t>& value) {
  const uint32_t address = memory == pmRom ? p.romAddress : p.ramAddress;
  const uint8_t bit = memory == pmRom ? p.romBit : p.ramBit;
  auto [region, offset] = Locate(address, p.FieldBytes());
  uint8_t* field = region->bytes.data() + offset;
  switch (p.layout) {
    case TParameterLayout::plBytes:
      std::copy(value.begin(), value.end(), field);
      break;
    case TParameterLayout::plBit:
    case TParameterLayout::plBits: {
      const uint16_t width = p.layout == TParameterLayout::plBit ? 1 : p.bitWidth;
      const uint16_t mask = static_cast<uint16_t>(((1u << width) - 1) << bit);
      const uint16_t bits = p.layout == TParameterLayout::plBit ? (value[0] | value[1]) != 0
                                                                 : static_cast<uint16_t>(value[0] | value[1] << 8);
      const uint16_t word = static_cast<uint16_t>(((field[0] | field[1] << 8) & ~mask) | ((bits << bit) & mask));
      field[0] = static_cast<uint8_t>(word);
      field[1] = static_cast<uint8_t>(word >> 8);
      break;
    }
    case TParameterLayout::plString:
      std::fill_n(field, p.size, uint8_t{0});
      std::copy(value.begin(), value.end(), field);
      break;
  }
}

// The write range is located first, so an unmapped range fails with dsBadAddress. A parameter
// matches when its ROM field is in the same region and the write starts inside it; the first match
// decides. Example with a 4-byte field at offset 0x100: offset 0x102 with 2 bytes is accepted,
// with 3 bytes refused. A write that starts before a field gives false.
bool TDriveModel::InParameterRom(uint32_t address, size_t count) const {
  const auto [region, offset] = Locate(address, count);
  for (const TDriveParameter& p : parameters_.All()) {
    if (!p.HasRom()) continue;
    const TRegion* fieldRegion = nullptr;
    size_t fieldOffset = 0;
    try {
      std::tie(fieldRegion, fieldOffset) = Locate(p.romAddress, p.FieldBytes());
    } catch (const EDriveStatus&) {
      continue;
    }
    if (fieldRegion != region || offset < fieldOffset || offset >= fieldOffset + p.FieldBytes()) continue;
    if (offset + count > fieldOffset + p.FieldBytes()) Refuse(dsBadLength);
    return true;
  }
  return false;
}

void TDriveModel::AddActivity(std::unique_ptr<TDriveActivity> activity) {
  activities_.push_back(std::move(activity));
}

std::optional<TSimClock::time_point> TDriveModel::NextDue() const {
  std::optional<TSimClock::time_point> due;
  for (const auto& activity : activities_) {
    const std::optional<TSimClock::time_point> next = activity->NextDue();
    // An activity with nothing planned is ignored; the earliest time among the others wins.
    if (next && (!due || *next < *due)) due = next;
  }
  return due;
}

std::vector<TTalkFrame> TDriveModel::TakeDueFrames(TSimClock::time_point now) {
  std::vector<TTalkFrame> frames;
  // Each activity appends its due frames to the shared list, so frames come grouped by activity.
  for (const auto& activity : activities_) activity->TakeDue(now, frames);
  return frames;
}

void TDriveModel::SetInstanceState(uint8_t instance, TInstanceState state) {
  if (instance >= instances_.size()) Refuse(dsBadArgument);
  instances_[instance] = state;
}

}  // namespace tolvek
