// orvo.yaml text to `Config`: the document tree is walked field by field, so
// every type mismatch can name the field and its line.

#include <optional>
#include <set>
#include <utility>

#include "base/strings.h"
#include "config/config.h"
#include "yaml/document.h"
#include "yaml/scalar.h"

namespace orvo::config {
namespace {

using yaml::Node;
using yaml::NodePtr;
using Entries = std::vector<std::pair<NodePtr, NodePtr>>;

constexpr std::string_view kTagPrefix = yaml::kCoreTagPrefix;

// Thrown while walking the tree, turned into the error at ParseConfig.
struct FieldError {
  std::string message;
};

[[noreturn]] void Refuse(const Node& node, std::string_view path, std::string_view expected) {
  std::string found(yaml::KindName(node));
  throw FieldError{fmt::format("yaml: line {}: {}: expected {}, found {}", node.line, path, expected, found)};
}

[[noreturn]] void RefuseValue(const Node& node, std::string_view path, std::string_view expected) {
  throw FieldError{fmt::format("yaml: line {}: {}: expected {}, found {}", node.line, path, expected,
                               base::Quote(node.value))};
}

bool IsScalar(const Node& node) { return node.kind == Node::Kind::kScalar; }
bool IsNull(const Node& node) {
  return node.kind == Node::Kind::kNull || (IsScalar(node) && node.tag == std::string(kTagPrefix) + "null");
}

GNValue TextValue(std::string text) {
  GNValue value;
  value.kind = GNValue::Kind::kString;
  value.text = std::move(text);
  return value;
}

GNValue PlainScalar(const std::string& v) {
  yaml::PlainValue plain = yaml::ResolvePlain(v);
  GNValue value;
  switch (plain.kind) {
    case yaml::PlainValue::Kind::kNull: return value;
    case yaml::PlainValue::Kind::kBool:
      value.kind = GNValue::Kind::kBool;
      value.boolean = plain.boolean;
      return value;
    case yaml::PlainValue::Kind::kInt:
      value.kind = GNValue::Kind::kInt;
      value.integer = plain.integer;
      return value;
    case yaml::PlainValue::Kind::kFloat:
      value.kind = GNValue::Kind::kFloat;
      value.number = plain.number;
      return value;
    case yaml::PlainValue::Kind::kText: break;
  }
  return TextValue(v);
}

GNValue ScalarValue(const Node& node, std::string_view path) {
  if (node.tag == "!" || node.tag == std::string(kTagPrefix) + "str") return TextValue(node.value);
  GNValue value = PlainScalar(node.value);
  if (!node.tag.starts_with(kTagPrefix)) return value;  // plain, or a tag of the user's own
  std::string_view type = std::string_view(node.tag).substr(kTagPrefix.size());
  using K = GNValue::Kind;
  if (type == "float" && value.kind == K::kInt) {
    value.kind = K::kFloat;
    value.number = static_cast<double>(value.integer);
    value.integer = 0;
  }
  if ((type == "int" && value.kind != K::kInt) || (type == "float" && value.kind != K::kFloat) ||
      (type == "bool" && value.kind != K::kBool) || (type == "null" && value.kind != K::kNull)) {
    RefuseValue(node, path, "a value of type !!" + std::string(type));
  }
  return value;
}

// ---- Collections ----

bool IsMergeKey(const Node& key) {
  return IsScalar(key) &&
         ((key.tag == "?" && key.value == "<<") || key.tag == std::string(kTagPrefix) + "merge");
}

std::string KeyId(const Node& key) {
  if (IsScalar(key)) return "s" + key.value;
  if (key.kind == Node::Kind::kNull) return "n";
  return {};
}

Entries MappingEntries(const NodePtr& node, std::string_view path);

// Merge keys ("<<: *defaults") bring in the entries of other mappings that the
// mapping does not set itself; earlier sources win over later ones.
void MergeInto(Entries& entries, std::set<std::string>& seen, const NodePtr& source, std::string_view path) {
  for (auto& [key, value] : MappingEntries(source, path)) {
    std::string id = KeyId(*key);
    if (!id.empty() && !seen.insert(id).second) continue;
    entries.emplace_back(key, value);
  }
}

// The entries of a mapping (none for no value), merge keys resolved.
Entries MappingEntries(const NodePtr& node, std::string_view path) {
  if (IsNull(*node)) return {};
  if (node->kind != Node::Kind::kMapping) Refuse(*node, path, "a mapping");
  Entries entries;
  std::vector<NodePtr> merges;
  std::set<std::string> seen;
  const auto& children = node->children;
  for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
    if (IsMergeKey(*children[i])) {
      merges.push_back(children[i + 1]);
      continue;
    }
    seen.insert(KeyId(*children[i]));
    entries.emplace_back(children[i], children[i + 1]);
  }
  for (const NodePtr& merge : merges) {
    if (merge->kind == Node::Kind::kSequence) {
      for (const NodePtr& source : merge->children) MergeInto(entries, seen, source, path);
    } else {
      MergeInto(entries, seen, merge, path);
    }
  }
  return entries;
}

std::vector<NodePtr> SequenceItems(const NodePtr& node, std::string_view path) {
  if (IsNull(*node)) return {};
  if (node->kind != Node::Kind::kSequence) Refuse(*node, path, "a list");
  return node->children;
}

// The field name a key matches, or nothing for keys no field can have.
std::optional<std::string_view> FieldName(const Node& key) {
  if (!IsScalar(key)) return std::nullopt;
  return key.value;
}

// A key of a mapping from text: any scalar as written, no value as "".
std::string TextKey(const Node& key, std::string_view path) {
  if (key.kind == Node::Kind::kNull) return {};
  if (!IsScalar(key)) Refuse(key, path, "a text key");
  return key.value;
}

// ---- Typed fields ----

void ReadText(const NodePtr& node, std::string_view path, std::string& out) {
  if (IsNull(*node)) return;
  if (!IsScalar(*node)) Refuse(*node, path, "a text");
  out = node->value;
}

void ReadBool(const NodePtr& node, std::string_view path, bool& out) {
  if (IsNull(*node)) return;
  if (!IsScalar(*node)) Refuse(*node, path, "a boolean");
  if (yaml::PlainValue plain = yaml::ResolvePlain(node->value); plain.kind == yaml::PlainValue::Kind::kBool) {
    out = plain.boolean;
    return;
  }
  // The older YAML words for booleans are still what people write.
  static const std::set<std::string, std::less<>> kTrue = {"y", "Y", "yes", "Yes", "YES", "on", "On", "ON"};
  static const std::set<std::string, std::less<>> kFalse = {"n", "N", "no", "No", "NO", "off", "Off", "OFF"};
  if (kTrue.contains(node->value)) {
    out = true;
  } else if (kFalse.contains(node->value)) {
    out = false;
  } else {
    RefuseValue(*node, path, "a boolean");
  }
}

GNValue ReadGNValue(const NodePtr& node, const std::string& path);

GNArgMap ReadGNArgMap(const NodePtr& node, const std::string& path) {
  GNArgMap map;
  for (const auto& [key, value] : MappingEntries(node, path)) {
    std::string name = TextKey(*key, path);
    GNValue converted = ReadGNValue(value, path + "." + name);
    map.insert_or_assign(std::move(name), std::move(converted));
  }
  return map;
}

GNValue ReadGNValue(const NodePtr& node, const std::string& path) {
  GNValue value;
  switch (node->kind) {
    case Node::Kind::kNull: break;
    case Node::Kind::kScalar: value = ScalarValue(*node, path); break;
    case Node::Kind::kSequence: {
      value.kind = GNValue::Kind::kList;
      const auto& items = node->children;
      value.list.reserve(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        value.list.push_back(ReadGNValue(items[i], fmt::format("{}[{}]", path, i)));
      }
      break;
    }
    case Node::Kind::kMapping:
      value.kind = GNValue::Kind::kMap;
      value.map = ReadGNArgMap(node, path);
      break;
  }
  return value;
}

BuildConfig ReadBuildConfig(const NodePtr& node, const std::string& path) {
  BuildConfig build;
  for (const auto& [key, value] : MappingEntries(node, path)) {
    auto name = FieldName(*key);
    if (name == "gn_args") {
      build.GNArgs = ReadGNArgMap(value, path + ".gn_args");
    } else if (name == "chromium_version") {
      ReadText(value, path + ".chromium_version", build.ChromiumVersion);
    } else if (name == "orvo_version") {
      ReadText(value, path + ".orvo_version", build.OrvoVersion);
    }
  }
  return build;
}

std::map<std::string, BuildConfig> ReadBuildConfigs(const NodePtr& node, const std::string& path) {
  std::map<std::string, BuildConfig> configs;
  for (const auto& [key, value] : MappingEntries(node, path)) {
    std::string name = TextKey(*key, path);
    BuildConfig build = ReadBuildConfig(value, path + "." + name);
    configs.insert_or_assign(std::move(name), std::move(build));
  }
  return configs;
}

void ReadBuildSection(const NodePtr& node, BuildSection& build) {
  for (const auto& [key, value] : MappingEntries(node, "build")) {
    auto name = FieldName(*key);
    if (name == "os") {
      build.OS = ReadBuildConfigs(value, "build.os");
    } else if (name == "variant") {
      build.Variant = ReadBuildConfigs(value, "build.variant");
    }
  }
}

void ReadProject(const NodePtr& node, ProjectInfo& project) {
  for (const auto& [key, value] : MappingEntries(node, "project")) {
    if (FieldName(*key) == "name") ReadText(value, "project.name", project.Name);
  }
}

std::vector<SymlinkRule> ReadSymlinks(const NodePtr& node) {
  std::vector<SymlinkRule> rules;
  auto items = SequenceItems(node, "symlinks");
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string path = fmt::format("symlinks[{}]", i);
    SymlinkRule& rule = rules.emplace_back();
    for (const auto& [key, value] : MappingEntries(items[i], path)) {
      auto name = FieldName(*key);
      if (name == "source") ReadText(value, path + ".source", rule.Source);
      if (name == "target") ReadText(value, path + ".target", rule.Target);
    }
  }
  return rules;
}

std::vector<ReplacementRule> ReadReplacements(const NodePtr& node) {
  std::vector<ReplacementRule> rules;
  auto items = SequenceItems(node, "replacements");
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string path = fmt::format("replacements[{}]", i);
    ReplacementRule& rule = rules.emplace_back();
    for (const auto& [key, value] : MappingEntries(items[i], path)) {
      auto name = FieldName(*key);
      if (name == "find") ReadText(value, path + ".find", rule.Find);
      if (name == "replace") ReadText(value, path + ".replace", rule.Replace);
      if (name == "case_sensitive") ReadBool(value, path + ".case_sensitive", rule.CaseSensitive);
    }
  }
  return rules;
}

std::vector<std::string> ReadTextList(const NodePtr& node, const std::string& path) {
  std::vector<std::string> texts;
  auto items = SequenceItems(node, path);
  for (std::size_t i = 0; i < items.size(); ++i)
    ReadText(items[i], fmt::format("{}[{}]", path, i), texts.emplace_back());
  return texts;
}

Config ReadConfig(const NodePtr& root) {
  Config config;
  if (!root) return config;
  if (IsNull(*root)) return config;
  if (root->kind != Node::Kind::kMapping) Refuse(*root, "document", "a mapping");
  for (const auto& [key, value] : MappingEntries(root, "document")) {
    auto name = FieldName(*key);
    if (name == "project") {
      ReadProject(value, config.Project);
    } else if (name == "patches") {
      ReadText(value, "patches", config.Patches);
    } else if (name == "overrides") {
      ReadText(value, "overrides", config.Overrides);
    } else if (name == "symlinks") {
      config.Symlinks = ReadSymlinks(value);
    } else if (name == "replacements") {
      config.Replacements = ReadReplacements(value);
    } else if (name == "protect") {
      config.Protect = ReadTextList(value, "protect");
    } else if (name == "exclude") {
      config.Exclude = ReadTextList(value, "exclude");
    } else if (name == "patch_policy") {
      config.PatchPolicy = ReadTextList(value, "patch_policy");
    } else if (name == "gn_args") {
      config.GNArgs = ReadGNArgMap(value, "gn_args");
    } else if (name == "build") {
      ReadBuildSection(value, config.Build);
    }
  }
  return config;
}

}  // namespace

Result<Config> ParseConfig(std::string_view text) {
  ORVO_ASSIGN_OR_RETURN(NodePtr root, yaml::ParseDocument(text));
  try {
    return ReadConfig(root);
  } catch (const FieldError& e) {
    // The field's path holds the file's own keys, line breaks and all.
    return Fail(Error(base::OneLine(e.message)));
  } catch (const std::exception& e) {
    return Failf("yaml: {}", e.what());
  }
}

}  // namespace orvo::config
