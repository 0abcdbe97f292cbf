// The newest stable Chromium release, from the public release service.

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/strings.h"
#include "settings/remotes.h"
#include "version/chromium_version.h"
#include "version/version.h"

namespace orvo::version {

namespace {

using nlohmann::json;

// The standard reason phrases, for status lines that carry none (HTTP/2
// has no reason phrase at all).
std::string_view standardReason(long code) {
  // Built on the first call and kept for the rest of the run, so the views handed out stay valid.
  // statusText turns to this table when the status line gave no reason.
  static const std::map<long, std::string_view> kReasons = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {408, "Request Timeout"},
      {410, "Gone"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  auto it = kReasons.find(code);
  // An unlisted code gives an empty view, which statusText takes as the sign to print the bare
  // number.
  return it == kReasons.end() ? std::string_view() : it->second;
}

// Ten releases take a few kilobytes; an answer this large is no answer
// from the release service, and reading on would only fill memory.
constexpr size_t kMaxAnswerBytes = size_t{8} << 20;

// What one transfer gathers. The two callbacks fill it through the user pointer while easy_perform
// runs, and fetch sets `status` once the transfer has succeeded.
struct Response {
  long status = 0;
  std::string status_line;  // the last one, after any redirects
  std::string body;
  // Set by collectBody when it stops the transfer itself, so that fetch can tell this stop from
  // other failed transfers.
  bool too_large = false;
};

// libcurl hands over the body in pieces of size * count bytes, and a return value other than that
// length makes it abort the transfer.
size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<Response*>(user);
  // Checked before the append, so `body` stays within 8 MiB (8388608 bytes); an answer of exactly
  // that size still passes.
  if (response->body.size() + size * count > kMaxAnswerBytes) {
    response->too_large = true;
    return 0;  // stops the transfer
  }
  response->body.append(data, size * count);
  return size * count;
}

// libcurl calls this for each header line, those of redirect answers included. A later "HTTP/"
// line replaces the earlier one, which leaves the final answer's status line. The text is copied
// because `data` is valid just during the call, and the full length is returned even for skipped
// lines, since less would abort the transfer.
size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) static_cast<Response*>(user)->status_line = base::TrimSpace(line);
  return size * count;
}

// "503 Service Unavailable": the code and the reason of the status line.
std::string statusText(const Response& response) {
  std::string_view line = response.status_line;
  // "HTTP/1.1 503 Service Unavailable": skip the protocol and the code.
  std::string_view reason;
  // For "HTTP/1.1 503 Service Unavailable", `rest` is "503 Service Unavailable" and the reason is
  // what follows its first space. For "HTTP/2 503", `rest` is "503" with no space left, so the
  // reason stays empty and the table supplies it.
  if (size_t protoEnd = line.find(' '); protoEnd != std::string_view::npos) {
    std::string_view rest = line.substr(protoEnd + 1);
    if (size_t codeEnd = rest.find(' '); codeEnd != std::string_view::npos) {
      reason = base::TrimSpace(rest.substr(codeEnd + 1));
    }
  }
  if (reason.empty()) reason = standardReason(response.status);
  // A code the table lacks, sent without a reason, is shown as the number alone, such as "599".
  if (reason.empty()) return std::to_string(response.status);
  return fmt::format("{} {}", response.status, reason);
}

// libcurl, loaded the first time the release service is asked. Linked in,
// it and the thirty-odd libraries it needs would be mapped and relocated at
// every start of the tool, which for the commands run many times a day
// costs more than all of their own work.
struct CurlApi {
  // These types must match libcurl's own declarations: the addresses come from dlsym untyped, so
  // the compiler cannot notice a difference.
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
};

// Looks up one function and casts its address to the type of the field it fills. False means the
// library has no such symbol, which makes loadCurl give up.
template <typename F>
bool resolve(void* library, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(library, name));
  return fn != nullptr;
}

// Loads the library once per run and hands out the same table afterwards. The outcome is kept
// either way, so a failed load is reported again on later calls without another try.
Result<const CurlApi*> loadCurl() {
  static const Result<const CurlApi*> kLoaded = []() -> Result<const CurlApi*> {
    void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      // Read right after the failed dlopen, because dlerror reports the most recent failure and
      // clears it.
      const char* why = ::dlerror();
      return Failf("cannot start an HTTP client: {}", why != nullptr ? why : "libcurl.so.4 not found");
    }
    // Static, because the pointer returned below outlives this lambda. The library is not closed
    // after a successful load, so the function addresses stay good.
    static CurlApi api{};
    if (!resolve(library, "curl_global_init", api.global_init) ||
        !resolve(library, "curl_easy_init", api.easy_init) ||
        !resolve(library, "curl_easy_cleanup", api.easy_cleanup) ||
        !resolve(library, "curl_easy_setopt", api.easy_setopt) ||
        !resolve(library, "curl_easy_perform", api.easy_perform) ||
        !resolve(library, "curl_easy_getinfo", api.easy_getinfo) ||
        !resolve(library, "curl_easy_strerror", api.easy_strerror)) {
      return Failf("cannot start an HTTP client: libcurl.so.4 lacks a function it should have");
    }
    // Must come before the first easy_init. Being inside the static's initializer, it runs once,
    // even if several threads arrive together.
    api.global_init(CURL_GLOBAL_DEFAULT);
    return &api;
  }();
  return kLoaded;
}

// Owns one easy handle and frees it on every way out of fetch. Copying is disabled because two
// owners would clean up the same handle twice. The handle may be null when easy_init fails, so
// callers check get() first.
class CurlHandle {
 public:
  explicit CurlHandle(const CurlApi& api) : api_(api), handle_(api.easy_init()) {}
  ~CurlHandle() {
    if (handle_ != nullptr) api_.easy_cleanup(handle_);
  }
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  const CurlApi& api_;
  CURL* handle_;
};

// One GET; the error is the reason no response arrived.
Result<Response> fetch(const std::string& url, std::chrono::milliseconds timeLimit) {
  ORVO_ASSIGN_OR_RETURN(const CurlApi* api, loadCurl());
  CurlHandle curl(*api);
  if (curl.get() == nullptr) return Failf("cannot start an HTTP client");
  Response response;
  char errorText[CURL_ERROR_SIZE] = "";
  CURL* h = curl.get();
  // easy_setopt is variadic, so each value must already have the exact type the option expects;
  // hence the L suffixes and the casts here and below.
  api->easy_setopt(h, CURLOPT_URL, url.c_str());
  api->easy_setopt(h, CURLOPT_HTTPGET, 1L);
  // libcurl keeps the pointer, not a copy, so the buffer must live through easy_perform. The same
  // holds for `response` below.
  api->easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  api->easy_setopt(h, CURLOPT_WRITEFUNCTION, collectBody);
  api->easy_setopt(h, CURLOPT_WRITEDATA, &response);
  api->easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
  api->easy_setopt(h, CURLOPT_HEADERDATA, &response);
  // Keeps libcurl from using signals for its timeouts, which could disturb the rest of the
  // process.
  api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Limits the whole transfer, from connecting to the last byte, not just the wait for a first
  // answer.
  api->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit.count()));
  // Certificates are checked (libcurl's default, stated so it stays so);
  // only web addresses are fetched, also after a redirect.
  api->easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  api->easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  api->easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  api->easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  // Refuses an answer whose announced length is over the limit before its body is read. An answer
  // that announces no length is caught by collectBody as the bytes arrive.
  api->easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));

  CURLcode rc = api->easy_perform(h);
  // Tested before the general failure below: a stop by collectBody reaches here as a mere write
  // error, whose text would hide the real cause.
  if (response.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    return Failf("GET {}: the answer is larger than {} MiB", url, kMaxAnswerBytes >> 20);
  }
  if (rc != CURLE_OK) {
    // libcurl does not fill the buffer for every failure; the generic text for the code stands in
    // when it is empty.
    std::string reason = errorText[0] != '\0' ? std::string(errorText) : api->easy_strerror(rc);
    return Failf("GET {}: {}", url, reason);
  }
  // Writes through a pointer to long, so `status` must keep that type. After redirects it is the
  // code of the last answer.
  api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

// Names a JSON type in words for misfit's messages. Signed and unsigned integers both fall to the
// default, "number".
std::string_view jsonTypeName(const json& value) {
  switch (value.type()) {
    case json::value_t::object: return "object";
    case json::value_t::array: return "list";
    case json::value_t::string: return "text";
    case json::value_t::boolean: return "boolean";
    case json::value_t::null: return "null";
    case json::value_t::number_float: return "fractional number";
    default: return "number";
  }
}

// Builds messages such as "release 3.version: expected text, found number", where `where` is the
// path to the value.
Error misfit(std::string_view where, std::string_view wanted, const json& value) {
  return Errorf("{}: expected {}, found {}", where, wanted, jsonTypeName(value));
}

// Null leaves a field as it was, as a missing key does.
Status readText(const json& object, const char* key, std::string& field, std::string_view where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_string()) return Fail(misfit(fmt::format("{}.{}", where, key), "text", *it));
  field = it->get<std::string>();
  return Ok();
}

// Takes whole numbers that fit the field. The parser stores non-negative integers as unsigned, so
// these are compared with INT64_MAX first: 9223372036854775808 is one too large and is refused
// instead of wrapping to a negative number. 1.0 is refused too, as a fractional number.
Status readInt64(const json& object, const char* key, std::int64_t& field, std::string_view where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  bool fits = it->is_number_integer() && (!it->is_number_unsigned() ||
                                          it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX));
  if (!fits) return Fail(misfit(fmt::format("{}.{}", where, key), "64-bit integer", *it));
  field = it->get<std::int64_t>();
  return Ok();
}

// Extends the path for messages, so a bad entry reads "release 0.hashes.v8". Hashes read before a
// misfit stay set, but readRelease then drops the whole release.
Status readHashes(const json& object, ReleaseHashes& hashes, std::string_view outer) {
  auto it = object.find("hashes");
  if (it == object.end() || it->is_null()) return Ok();
  std::string where = fmt::format("{}.hashes", outer);
  if (!it->is_object()) return Fail(misfit(where, "object", *it));
  ORVO_TRY(readText(*it, "angle", hashes.Angle, where));
  ORVO_TRY(readText(*it, "chromium", hashes.Chromium, where));
  ORVO_TRY(readText(*it, "dawn", hashes.Dawn, where));
  ORVO_TRY(readText(*it, "devtools", hashes.Devtools, where));
  ORVO_TRY(readText(*it, "pdfium", hashes.Pdfium, where));
  ORVO_TRY(readText(*it, "skia", hashes.Skia, where));
  ORVO_TRY(readText(*it, "v8", hashes.V8, where));
  ORVO_TRY(readText(*it, "webrtc", hashes.Webrtc, where));
  return Ok();
}

Result<ReleaseInfoResponse> readRelease(const json& value, size_t index) {
  std::string where = fmt::format("release {}", index);
  ReleaseInfoResponse release;
  // A null entry becomes a release with an empty version, which ranks below any real one in
  // CompareChromiumVersions.
  if (value.is_null()) return release;
  if (!value.is_object()) return Fail(misfit(where, "object", value));
  ORVO_TRY(readText(value, "channel", release.Channel, where));
  ORVO_TRY(readInt64(value, "chromium_main_branch_position", release.ChromiumMainBranchPosition, where));
  ORVO_TRY(readHashes(value, release.Hashes, where));
  ORVO_TRY(readInt64(value, "milestone", release.Milestone, where));
  ORVO_TRY(readText(value, "platform", release.Platform, where));
  ORVO_TRY(readText(value, "previous_version", release.PreviousVersion, where));
  ORVO_TRY(readInt64(value, "time", release.Time, where));
  ORVO_TRY(readText(value, "version", release.Version, where));
  return release;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string parseErrorText(const json::exception& e) {
  // The view points into the exception's own text, so the result is copied out before the
  // exception goes away. A message without the prefix is returned whole.
  std::string_view text = e.what();
  if (text.starts_with("[")) {
    if (size_t end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// One part of a version as a number of any length: leading zeros dropped.
std::string_view digits(std::string_view part) {
  // "007" becomes "7", and both "0" and "000" become empty, so zeros compare equal and are shorter
  // than any other number.
  size_t first = part.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view() : part.substr(first);
}

}  // namespace

Result<std::string> PlatformName(const types::OS& os) {
  static const std::map<std::string, std::string, std::less<>> kPlatforms = {
      {"darwin", "Mac"}, {"linux", "Linux"}, {"windows", "Windows"}, {"android", "Android"}, {"ios", "iOS"},
  };
  // The match is exact, so "Linux" with a capital is refused while "linux" is found.
  auto it = kPlatforms.find(os);
  if (it == kPlatforms.end()) return Failf("invalid target OS: {}", os);
  return it->second;
}

Result<std::vector<ReleaseInfoResponse>> DecodeReleases(std::string_view body) {
  // Only the first JSON value counts; whatever follows it is not read.
  json value;
  // The JSON library reports bad input by throwing; it is turned into an error result here so that
  // callers need not catch anything.
  try {
    std::istringstream in{std::string(body)};
    in >> value;
  } catch (const json::exception& e) {
    return Fail(Error(parseErrorText(e)));
  }
  std::vector<ReleaseInfoResponse> releases;
  // A null answer counts as an empty list, for which NewestVersion then gives its own error.
  if (value.is_null()) return releases;
  if (!value.is_array()) return Fail(misfit("releases", "list", value));
  for (size_t i = 0; i < value.size(); ++i) {
    // One misfit refuses the whole list, even in a field the tool does not use. The index in the
    // message counts from 0.
    ORVO_ASSIGN_OR_RETURN(ReleaseInfoResponse release, readRelease(value[i], i));
    releases.push_back(std::move(release));
  }
  return releases;
}

int CompareChromiumVersions(std::string_view a, std::string_view b) {
  bool aValid = IsValidChromiumVersion(a);
  bool bValid = IsValidChromiumVersion(b);
  // With one valid text the difference is 1 or -1 in its favour; with none it is 0.
  if (!aValid || !bValid) return static_cast<int>(aValid) - static_cast<int>(bValid);
  std::vector<std::string> aParts = base::Split(a, '.');
  std::vector<std::string> bParts = base::Split(b, '.');
  // Both texts are valid here, so both have four parts and one index serves the two lists. For
  // 120.0.6099.109 against 120.0.6099.71 the first three parts tie, then "109" has three digits to
  // two and wins, although as text it would sort before "71".
  for (size_t i = 0; i < aParts.size(); ++i) {
    std::string_view x = digits(aParts[i]);
    std::string_view y = digits(bParts[i]);
    // More digits is a greater number; equal lengths compare as texts.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    if (int c = x.compare(y); c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

Result<std::string> NewestVersion(const std::vector<ReleaseInfoResponse>& releases) {
  if (releases.empty()) return Failf("no stable release found");
  std::string lastVersion = releases.front().Version;
  for (size_t i = 1; i < releases.size(); ++i) {
    // Scans the whole list, so the order in which the service lists releases does not matter. The
    // strict comparison keeps the earlier of two equal versions.
    if (CompareChromiumVersions(releases[i].Version, lastVersion) > 0) lastVersion = releases[i].Version;
  }
  return lastVersion;
}

Result<std::string> GetLatestChromiumVersionFrom(std::string_view service, const types::OS& os,
                                                 std::chrono::milliseconds timeLimit) {
  ORVO_ASSIGN_OR_RETURN(std::string platform, PlatformName(os));
  while (service.ends_with('/')) service.remove_suffix(1);
  // The trailing slashes are gone by now, so exactly one stands before the path. The platform
  // names are plain letters and need no escaping in the query.
  std::string url =
      fmt::format("{}/fetch_releases?channel=Stable&platform={}&num=10&offset=0", service, platform);

  ORVO_ASSIGN_OR_WRAP(auto response, fetch(url, timeLimit), "failed to fetch latest stable release");
  // Redirects have been followed inside fetch. Any code but 200 is refused, even another success
  // such as 204, before the body is decoded.
  if (response.status != 200) {
    return Failf("failed to fetch latest stable release: {}", statusText(response));
  }
  ORVO_ASSIGN_OR_WRAP(auto releases, DecodeReleases(response.body), "failed to decode latest stable release");
  return NewestVersion(releases);
}

std::chrono::milliseconds ReleaseRequestTimeLimit() {
  const char* text = std::getenv(kReleaseTimeLimitEnv);
  if (text == nullptr) return kReleaseRequestTimeLimit;
  std::string_view digits(text);
  long long ms = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
  // The whole text must be a positive number: "1500" gives 1500 ms, while "1500ms", "0", "-5", an
  // empty value or one too large for long long falls back to the default without a message.
  if (ec != std::errc() || end != digits.data() + digits.size() || ms <= 0) return kReleaseRequestTimeLimit;
  return std::chrono::milliseconds(ms);
}

Result<std::string> GetLatestChromiumVersion(const types::OS& os) {
  return GetLatestChromiumVersionFrom(settings::ReleaseServiceURL(), os, ReleaseRequestTimeLimit());
}

}  // namespace orvo::version
