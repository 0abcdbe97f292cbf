/*
 * Gives patches their JSON shape for the documents that list them. The PatchObject of a catalogue
 * entry takes the description and fields from the patch file; the one of a verdict builds on it
 * and adds what the judging found. AddPatchStatus does this for a whole status report.
 */
#include "report/patch_json.h"

#include "base/path.h"
#include "dir/dir.h"
#include "patch/description.h"

namespace orvo::report {

namespace {

// A path for which no relative form can be made is returned as it came in.
std::string relativeToSrc(const std::string& path) {
  auto rel = base::Rel(dir::SrcDir(), path);
  return rel ? *rel : path;
}

}  // namespace

Json PatchObject(const config::Config& cfg, const patch::Info& p) {
  Json object = Json::object();
  object["patch"] = relativeToSrc(patch::PatchPath(cfg, p));
  object["target"] = relativeToSrc(p.TargetPath());
  object["platform"] = p.Platform.empty() ? std::string("all") : p.Platform;
  // A patch file that cannot be read has no description to show.
  auto description = patch::ReadDescription(patch::PatchPath(cfg, p));
  std::string text = description ? std::move(*description) : std::string();
  Json fields = Json::object();
  // The fields are taken before `text` is moved into the object below, after which it no longer
  // holds the description.
  for (const auto& [key, value] : patch::FieldsOf(text)) fields[key] = value;
  object["description"] = std::move(text);
  object["fields"] = std::move(fields);
  return object;
}

Json PatchObject(const config::Config& cfg, const patch::PatchVerdict& verdict) {
  Json object = PatchObject(cfg, verdict.patch);
  // Overwrites the target set by the first overload; the key keeps its place in the ordered
  // object.
  object["target"] = verdict.target;
  object["state"] = patch::PatchStateName(verdict.state);
  if (!verdict.error.empty()) object["error"] = verdict.error;
  return object;
}

void AddPatchStatus(const config::Config& cfg, const patch::PatchStatus& status, Json& doc) {
  if (status.error) doc["error"] = status.error->message();
  Json patches = Json::array();
  for (const auto& verdict : status.verdicts) patches.push_back(PatchObject(cfg, verdict));
  doc["patches"] = std::move(patches);
  doc["missing"] = status.missing;
}

}  // namespace orvo::report
