#pragma once

// What the tool knows about Chromium versions beyond their format: the
// version of the checkout on disk, the newest stable release the public
// release service lists, the pin in orvo.yaml, and the gclient run that
// moves the checkout. Nothing here prints; only gclient writes to the
// terminal.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "types/types.h"

namespace orvo::version {

// One release as the release service lists it. Only `Version` is used;
// keys the service adds are ignored and missing ones stay empty or zero.
struct ReleaseHashes {
  std::string Angle;
  std::string Chromium;
  std::string Dawn;
  std::string Devtools;
  std::string Pdfium;
  std::string Skia;
  std::string V8;
  std::string Webrtc;
};

struct ReleaseInfoResponse {
  std::string Channel;
  std::int64_t ChromiumMainBranchPosition = 0;
  ReleaseHashes Hashes;
  std::int64_t Milestone = 0;
  std::string Platform;
  std::string PreviousVersion;
  std::int64_t Time = 0;
  std::string Version;
};

// How long the whole request to the release service may take. A positive
// number of milliseconds in ORVO_RELEASE_TIME_LIMIT_MS replaces it, so that
// the tests of a service that never answers need not wait half a minute.
inline constexpr std::chrono::milliseconds kReleaseRequestTimeLimit{30000};
inline constexpr const char* kReleaseTimeLimitEnv = "ORVO_RELEASE_TIME_LIMIT_MS";
std::chrono::milliseconds ReleaseRequestTimeLimit();

// The checkout's version: <src>/chrome/VERSION when it names all four
// parts, else the tag exactly on the current commit of the current
// directory when that is a valid version; "could not determine current
// Chromium version" when neither gives one.
Result<std::string> GetCurrentChromiumVersion();

// The newest stable release for `os` from the release service (see
// settings/remotes.h for its address). "invalid target OS: <os>" for an OS
// the service has no platform for, before any request.
Result<std::string> GetLatestChromiumVersion(const types::OS& os);

// GetLatestChromiumVersion against the service at `service` (scheme and
// host, optionally a port and a path prefix) with a time limit on the
// whole request.
Result<std::string> GetLatestChromiumVersionFrom(std::string_view service, const types::OS& os,
                                                 std::chrono::milliseconds timeLimit);

// The release service's platform name for `os` ("Mac" for "darwin", ...).
Result<std::string> PlatformName(const types::OS& os);

// The first JSON value of `body` as a list of releases; an error when it is
// no list or a value's type does not fit its field.
Result<std::vector<ReleaseInfoResponse>> DecodeReleases(std::string_view body);

// The greatest version of the list by numeric parts, the earliest one
// winning a tie; "no stable release found" for an empty list.
Result<std::string> NewestVersion(const std::vector<ReleaseInfoResponse>& releases);

// <0, 0 or >0 as `a` is lower than, equal to or greater than `b`, part by
// part as numbers of any length. A text that is not four numbers ranks
// below every one that is; two such texts rank equal.
int CompareChromiumVersions(std::string_view a, std::string_view b);

// The rewrite of UpdateChromiumVersionInConfig on the file's text: the
// whole document as it will be written, or the same refusals ("failed to
// parse YAML: <cause>", "invalid config structure: ..."). Only the pin's
// text differs from `text`; a missing pin is added as the first entry of
// build.os.<os>, and an entry that is an alias of another becomes
// "{<<: *alias, chromium_version: ...}". A pin that an alias shares, or
// one written in a layout the rewrite cannot change in place, is refused
// ("cannot change the pin in place: ...").
Result<std::string> PinChromiumVersionInText(std::string_view text, const std::string& newVersion,
                                             const types::OS& os);

// What one rewrite of the pin wrote, so that a failed sync can put the
// file back as it was.
struct PinRewrite {
  std::string configPath;
  std::string before;  // the file's bytes before the rewrite
  std::string after;   // the bytes written
};

// Pins `newVersion` as build.os.<os>.chromium_version in the YAML file at
// `configPath`, changing only the version's text in place. The file is
// replaced atomically, with its permission bits kept: a failure leaves the
// old file whole. A file without a "build" mapping, or whose build.os
// mapping has no mapping for `os`, is refused and left as it was; a file
// without a build.os mapping is written back unchanged.
Result<PinRewrite> RewriteChromiumVersionInConfig(const std::string& configPath,
                                                  const std::string& newVersion, const types::OS& os);
Status UpdateChromiumVersionInConfig(const std::string& configPath, const std::string& newVersion,
                                     const types::OS& os);

// Undoes `rewrite`: the file's old bytes are written back exactly. A file
// that changed since the rewrite keeps those changes and gets only its pin
// set back to `oldVersion`.
Status RollBackChromiumVersionInConfig(const PinRewrite& rewrite, const std::string& oldVersion,
                                       const types::OS& os);

// What a sync records before it changes the pin or the checkout, so that
// a run killed midway leaves what the next one converges from: the file
// whose pin it sets (absolute), the target OS, the pin it found and the
// version it syncs to. Kept in <orvo>/.sync-state.json, written atomically,
// removed once the sync has ended either way.
struct SyncRecord {
  std::string config;
  std::string os;
  std::string pin;
  std::string target;
};

std::string SyncRecordPath();
// The record an interrupted sync left; nullopt when there is none. One
// that is not of this tool's making is no record: a line on stderr says
// so and it is ignored.
std::optional<SyncRecord> ReadSyncRecord();
Status WriteSyncRecord(const SyncRecord& record);
Status RemoveSyncRecord();

// Runs `<depot_tools>/gclient sync --revision=<version>` in the current
// directory with the depot_tools environment; "gclient sync failed: <cause>"
// when it cannot start or fails.
Status SyncChromiumToVersion(const std::string& version);

}  // namespace orvo::version
