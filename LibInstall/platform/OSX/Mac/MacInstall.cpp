// The platform_ layer beneath the portable installation services: the
// runtime's version and the system-log record.
#include <syslog.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "LibInstall.h"
#include "platform/bundle.h"
#include "platform/scanner.h"

namespace install {
namespace {

// System-log priority of each severity_t, indexed by its value.
constexpr std::int32_t kSeverityPriority[4] = {LOG_ERR, LOG_WARNING, LOG_NOTICE, LOG_DEBUG};
static_assert(LOG_ERR == 3 && LOG_WARNING == 4 && LOG_NOTICE == 5 && LOG_DEBUG == 7);

// The longest record text written whole. A longer one would be dropped
// without a word: the C library gives up on a datagram the log socket does
// not take (about 200 KB here), and the common log daemons cut or drop
// messages past 8 KiB (rsyslog's default maximum size). Every record that
// can grow that long ends with its variable part (a command line, a path,
// an address, an error text), so the text is cut at its end.
constexpr std::size_t kMaxRecordText = 8192;
constexpr char kCutMark[] = "...";

}  // namespace

int platform_getRuntimeVersion(RuntimeVersionInfo& info) {
  const std::optional<std::string> location = getRuntimeLocation();
  if (!location) return -3;
  return platform_getFileVersion(location->c_str(), info);
}

int platform_getFileVersion(const char* path, RuntimeVersionInfo& info) {
  if (!path) return -3;
  const std::shared_ptr<platform::Bundle> bundle = platform::Bundle::bundleWithPath(path);
  if (!bundle) return -3;
  const platform::Value* value = bundle->objectForInfoDictionaryKey("CFBundleVersion");
  if (!value || !value->asString()) return -3;

  platform::Scanner scanner(*value->asString());
  std::int32_t parts[4] = {};
  // int "." int "." int "." int; whatever follows the fourth number is not
  // looked at (a fifth part or a word after a blank).
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !scanner.scanString(".")) return -3;
    if (!scanner.scanInt(&parts[i])) return -3;
  }
  // All four at once, so a failed read never leaves a half-filled record.
  info.major = parts[0];
  info.minor = parts[1];
  info.revision = parts[2];
  info.build = parts[3];
  return 0;
}

int platform_installLog(severity_t severity, const char* format, va_list args) {
  // As unsigned, a negative severity is out of range too.
  const auto index = static_cast<unsigned>(severity);
  if (index > 3) return -3;
  // No openlog: the record carries the platform's default identity (the
  // program's name) and facility (user).
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0 || static_cast<std::size_t>(length) <= kMaxRecordText) {
    // The common case, formatted by the system log as always.
    vsyslog(kSeverityPriority[index], format, args);
    return 0;
  }
  // One record per event, always: the text cut to the limit, on a character
  // boundary of UTF-8, and marked as cut.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  std::size_t keep = kMaxRecordText - (sizeof kCutMark - 1);
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  text.resize(keep);
  text += kCutMark;
  syslog(kSeverityPriority[index], "%s", text.c_str());
  return 0;
}

}  // namespace install
