/*
 * Gathers the state of the project into one JSON document, which it returns without printing.
 * StatusDocument leaves the build, link and replacement sections to helpers but judges the patches
 * itself, because that one result also feeds `judged` and base::SetFindings.
 */
#include "report/status_json.h"

#include "base/output_mode.h"
#include "build/args_file.h"
#include "dir/dir.h"
#include "patch/engine.h"
#include "patch/status_report.h"
#include "platform/platform.h"
#include "report/patch_json.h"
#include "symlink/symlink.h"

namespace orvo::report {

namespace {

// The target OS's build settings, or the reason there are none.
Json buildSection(const config::Config& cfg) {
  Json build = Json::object();
  auto os = platform::GetTargetOS();
  // Without a target OS the section holds the error alone. When just the settings are missing, the
  // platform and the build directories are still listed beside the error.
  if (!os) {
    build["error"] = os.error().message();
    return build;
  }
  build["platform"] = *os;
  auto settings = config::GetBuildConfig(cfg, *os);
  if (!settings) {
    build["error"] = settings.error().message();
  } else {
    build["orvo_version"] = settings->OrvoVersion;
    build["chromium_version"] = settings->ChromiumVersion;
    Json args = Json::object();
    for (const auto& [name, value] : settings->GNArgs) args[name] = build::GNValueText(value);
    build["gn_args"] = std::move(args);
  }
  Json dirs = Json::array();
  // Only these four directories are looked for; a build directory of another name is not reported.
  for (const char* out : {"out/Default", "out/Debug", "out/Component", "out/Release"}) {
    if (dir::PathExists(dir::GetSrcPath(out))) dirs.push_back(out);
  }
  build["build_directories"] = std::move(dirs);
  return build;
}

Json symlinkSection(const config::Config& cfg) {
  Json links = Json::array();
  for (const auto& rule : cfg.Symlinks) {
    // The JSON library turns a brace list into an object when each item is a pair that starts with
    // a string; otherwise it makes an array. Keep that form when adding a key.
    links.push_back({{"source", rule.Source},
                     {"target", rule.Target},
                     {"status", symlink::CheckSymlinkStatus(rule.Source, rule.Target)}});
  }
  return links;
}

Json replacementSection(const config::Config& cfg) {
  Json rules = Json::array();
  for (const auto& r : cfg.Replacements) {
    rules.push_back({{"find", r.Find}, {"replace", r.Replace}, {"case_sensitive", r.CaseSensitive}});
  }
  return rules;
}

}  // namespace

Json StatusDocument(const config::Config& cfg, Status& judged) {
  Json doc = NewDocument();
  doc["project"] = {{"name", cfg.Project.Name}};
  doc["build"] = buildSection(cfg);
  doc["symlinks"] = symlinkSection(cfg);
  auto checking = patch::CheckerFor(patch::kCommandEngine, cfg);
  patch::Checker& checker = *checking;
  // The patch section is filled in an object of its own, so an "error" from AddPatchStatus lands
  // inside "patch_status" and not at the top of the document.
  Json patches = Json::object();
  patch::PatchStatus status = patch::JudgePatchStatus(cfg, checker);
  AddPatchStatus(cfg, status, patches);
  base::SetFindings(patch::Findings(status));
  // Assigned on success too, so whatever `judged` held before the call is lost. A failure to judge
  // does not stop the document: the remaining sections still follow.
  judged = status.error ? Status(Fail(*status.error)) : Ok();
  doc["patch_status"] = std::move(patches);
  doc["replacements"] = replacementSection(cfg);
  doc["workflow"] = "not configured";
  return doc;
}

}  // namespace orvo::report
