/*
 * Builds the JSON record of an apply run from the outcomes held in outcomes::All(). ApplyDocument
 * writes the run-wide keys, then goes through that shared list once per requested step, and
 * itemObject shapes each matching outcome. The outcomes must therefore be recorded before it is
 * called.
 */
#include "report/apply_json.h"

#include <algorithm>

#include "outcomes/outcomes.h"
#include "patch/catalogue.h"
#include "platform/platform.h"
#include "report/patch_json.h"

namespace orvo::report {

namespace {

Json itemObject(const config::Config& cfg, const outcomes::Outcome& o) {
  Json object = Json::object();
  if (o.kind == "replacement") {
    object["path"] = o.name;
  } else if (o.kind == "patch") {
    // PatchObject takes a catalogue entry, so one is rebuilt from the outcome. Its return value
    // replaces the whole object, which is why "result" and "error" are set after this branch.
    patch::Info p;
    p.Patch = o.name;
    p.File = o.target;
    p.Platform = o.platform;
    object = PatchObject(cfg, p);
  } else {
    object["source"] = o.name;
    object["target"] = o.target;
  }
  object["result"] = o.result;
  if (!o.error.empty()) object["error"] = o.error;
  return object;
}

}  // namespace

Json ApplyDocument(const config::Config& cfg, const std::vector<std::string>& steps, const Status& result) {
  Json doc = NewDocument();
  doc["dry_run"] = outcomes::DryRun();
  if (auto os = platform::GetTargetOS()) doc["platform"] = *os;
  doc["ok"] = result.has_value();
  if (!result) doc["error"] = result.error().message();
  // The document's key of each step and the kind of its items.
  const std::pair<const char*, const char*> kinds[] = {{"symlinks", "symlink"},
                                                       {"overrides", "override"},
                                                       {"patches", "patch"},
                                                       {"replacements", "replacement"}};
  for (const auto& [step, kind] : kinds) {
    // A step not asked for has no key, while one that was asked for but recorded nothing gets an
    // empty list. Keys follow the table's order, not that of `steps`.
    if (std::find(steps.begin(), steps.end(), step) == steps.end()) continue;
    Json items = Json::array();
    for (const auto& o : outcomes::All()) {
      if (o.kind == kind) items.push_back(itemObject(cfg, o));
    }
    doc[step] = std::move(items);
  }
  return doc;
}

}  // namespace orvo::report
