/*
 * Opens the destination of a headless debug log and appends each line with a newline, flushing
 * after every line. The headless factory takes the switch value first, then the environment
 * variable, and answers no target when both are empty.
 */
#include "runtime/debug_file_target.h"

#include <cstdlib>

#include "platform/error.h"
#include "platform/text_format.h"

namespace tolvek {

TDebugFileTarget::TDebugFileTarget(const std::string& path) {
  if (path == "stderr" || path == "-") {
    file_ = stderr;
    return;
  }
  file_ = std::fopen(path.c_str(), "a");
  if (!file_) throw EError(StrFormat("Debug log %s could not be opened!", path));
  // Only a file this object opened is closed by the destructor; standard error is left open.
  owned_ = true;
}

TDebugFileTarget::~TDebugFileTarget() {
  if (owned_) std::fclose(file_);
}

bool TDebugFileTarget::AppendLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fputc('\n', file_);
  std::fflush(file_);
  // Always true: a file never reports itself full, so the manager never clears it.
  return true;
}

std::unique_ptr<TDebugOutputTarget> HeadlessDebugTarget(const std::string& switchValue) {
  std::string where = switchValue;
  if (where.empty())
    if (const char* value = std::getenv("TOLVEK_DEBUG_LOG")) where = value;
  if (where.empty()) return nullptr;
  return std::make_unique<TDebugFileTarget>(where);
}

}  // namespace tolvek
