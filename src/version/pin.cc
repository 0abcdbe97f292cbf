// Rewriting the Chromium version pinned in orvo.yaml.

#include "version/chromium_version.h"
#include "base/fs.h"
#include "version/yaml_document.h"

namespace orvo::version {

namespace {

// The file as a mapping from text keys to values; an empty document is an
// empty mapping.
Result<YamlNode> ParseMapping(const std::string& text) {
  ORVO_ASSIGN_OR_RETURN(YamlNode root, ParseYAML(text));
  if (root.kind == YamlNode::Kind::kNull) root.kind = YamlNode::Kind::kMapping;
  if (root.kind != YamlNode::Kind::kMapping) return Failf("the document is not a mapping");
  return root;
}

}  // namespace

Result<std::string> PinChromiumVersionInText(std::string_view text, const std::string& newVersion,
                                             const types::OS& os) {
  auto root = ParseMapping(std::string(text));
  if (!root) return Fail(Wrap(root.error(), "failed to parse YAML"));

  YamlNode* build = root->Find("build");
  if (build == nullptr || build->kind != YamlNode::Kind::kMapping) {
    return Failf("invalid config structure: project section not found");
  }
  if (YamlNode* platforms = build->Find("os"); platforms && platforms->kind == YamlNode::Kind::kMapping) {
    YamlNode* entry = platforms->Find(os);
    if (entry == nullptr || entry->kind != YamlNode::Kind::kMapping) {
      return Failf("invalid config structure: build section not found");
    }
    if (YamlNode* pin = entry->Find("chromium_version")) {
      *pin = YamlNode::Text(newVersion);
    } else {
      entry->entries.push_back(YamlEntry{YamlNode::Text("chromium_version"), YamlNode::Text(newVersion)});
    }
  }
  return EmitYAML(*root);
}

Status UpdateChromiumVersionInConfig(const std::string& configPath, const std::string& newVersion,
                                     const types::OS& os) {
  auto text = base::ReadWholeFile(configPath);
  if (!text) return Fail(Wrap(text.error(), "failed to read config file"));
  // Every check comes before the write, so a refused file stays as it was.
  ORVO_ASSIGN_OR_RETURN(std::string rewritten, PinChromiumVersionInText(*text, newVersion, os));

  // Written beside the old file and renamed over it: an interrupted run
  // leaves either configuration whole, never a truncated one.
  auto written = base::WriteFileAtomically(configPath, rewritten);
  if (!written) return Fail(Wrap(written.error(), "failed to write config file"));
  return Ok();
}

}  // namespace orvo::version
