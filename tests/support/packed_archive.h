// Packs texts into a ".sla" archive as the archive tool does, byte for byte (line breaks and
// comments kept), so that tests can read scripts and data from "archive://" names.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "script/archive.h"
#include "script/ref_obj.h"
#include "script/storage_manager.h"

namespace tolvek::testing {

// Writes `archiveFile` with one plain entry per (entry name, text). The archive is closed again
// when this returns (it drains the pool), so the next reader opens it afresh.
inline void PackArchive(TStorageManager& storage, const std::string& archiveFile,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
  std::vector<std::filesystem::path> sources;
  {
    TRef<TSLArchive> archive(TArchiveManager::Instance().GetArchive(storage, archiveFile, saWrite, false));
    for (const auto& [name, text] : entries) {
      // A linked entry takes the file's bytes as they are; an entry holding a value would be
      // written on one line.
      sources.push_back(std::filesystem::path(archiveFile + "." + std::to_string(sources.size()) + ".src"));
      std::ofstream(sources.back(), std::ios::binary) << text;
      archive->AddLink(name, sfASCII, sources.back().string());
    }
    archive->Write();
  }
  TRefObjManager::Instance().ReleasePool();
  for (const auto& source : sources) std::filesystem::remove(source);
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(archiveFile).replace_extension(".bak"), ec);
}

}  // namespace tolvek::testing
