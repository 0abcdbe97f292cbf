// The record of a sync in progress (see SyncRecord).

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "dir/dir.h"
#include "version/chromium_version.h"
#include "version/version.h"

namespace orvo::version {

std::string SyncRecordPath() { return dir::GetOrvoPath(".sync-state.json"); }

std::optional<SyncRecord> ReadSyncRecord() {
  // A missing record gives nullopt without a message; one that is there but unusable gives nullopt
  // with a warning on stderr.
  if (!base::LookAt(SyncRecordPath()).there) return std::nullopt;
  auto ignored = [](const std::string& why) -> std::optional<SyncRecord> {
    // Flushed first so that buffered output printed earlier does not show up after the warning.
    std::fflush(stdout);
    fmt::print(stderr, "⚠️  Ignoring {}: {}\n", SyncRecordPath(), why);
    return std::nullopt;
  };
  auto text = base::ReadRegularFile(SyncRecordPath(), size_t{1} << 16);
  if (!text) return ignored(text.error().message());
  try {
    auto doc = nlohmann::json::parse(*text);
    // at() throws on a missing key and get() on a value of another type; the catch below turns
    // both into an ignored record.
    SyncRecord record{doc.at("config").get<std::string>(), doc.at("os").get<std::string>(),
                      doc.at("pin").get<std::string>(), doc.at("target").get<std::string>()};
    if (doc.at("version") != 1 || !base::IsAbs(record.config) || !IsValidChromiumVersion(record.pin) ||
        !IsValidChromiumVersion(record.target)) {
      return ignored("it is not a record of a sync");
    }
    return record;
  } catch (const nlohmann::json::exception& e) {
    return ignored(e.what());
  }
}

Status WriteSyncRecord(const SyncRecord& record) {
  // Keys and version number must match what ReadSyncRecord checks, or the next read ignores the
  // record.
  nlohmann::json doc = {{"version", 1},
                        {"config", record.config},
                        {"os", record.os},
                        {"pin", record.pin},
                        {"target", record.target}};
  ORVO_TRY_WRAP(base::WriteFileAtomically(SyncRecordPath(), doc.dump(2) + "\n"), "failed to record the sync");
  return Ok();
}

Status RemoveSyncRecord() {
  // ENOENT counts as success, so the call can be repeated or made when no record exists.
  if (::unlink(SyncRecordPath().c_str()) != 0 && errno != ENOENT) {
    return Fail(base::PathError("remove", SyncRecordPath(), errno));
  }
  return Ok();
}

}  // namespace orvo::version
