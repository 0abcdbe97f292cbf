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

[[noreturn]] void refuse(const Node& node, std::string_view path, std::string_view expected) {
  std::string found(yaml::KindName(node));
  throw FieldError{fmt::format("yaml: line {}: {}: expected {}, found {}", node.line, path, expected, found)};
}

// For a scalar whose text does not fit: it quotes the value, where `refuse` names the kind of node
// found.
[[noreturn]] void refuseValue(const Node& node, std::string_view path, std::string_view expected) {
  throw FieldError{fmt::format("yaml: line {}: {}: expected {}, found {}", node.line, path, expected,
                               base::Quote(node.value))};
}

bool isScalar(const Node& node) { return node.kind == Node::Kind::kScalar; }
// Goes by kind and tag and does not look at the text: a scalar tagged !!null counts whatever it
// holds.
bool isNull(const Node& node) {
  return node.kind == Node::Kind::kNull || (isScalar(node) && node.tag == std::string(kTagPrefix) + "null");
}

GNValue textValue(std::string text) {
  GNValue value;
  value.kind = GNValue::Kind::kString;
  value.text = std::move(text);
  return value;
}

// Sets the kind and the one field that goes with it; the others keep their defaults. GNValue's
// equality compares all fields, so a stray value in an unused one would make equal values differ.
GNValue plainScalar(const std::string& v) {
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
  return textValue(v);
}

GNValue scalarValue(const Node& node, std::string_view path) {
  // "!" is the tag YAML gives a quoted scalar. So "42" in quotes stays a text, while a bare 42
  // goes on to be resolved by its looks.
  if (node.tag == "!" || node.tag == std::string(kTagPrefix) + "str") return textValue(node.value);
  GNValue value = plainScalar(node.value);
  if (!node.tag.starts_with(kTagPrefix)) return value;  // plain, or a tag of the user's own
  std::string_view type = std::string_view(node.tag).substr(kTagPrefix.size());
  using K = GNValue::Kind;
  // "!!float 3" resolves to the integer 3 first and becomes 3.0 here. The integer is cleared so
  // that the result equals a float that was written as one.
  if (type == "float" && value.kind == K::kInt) {
    value.kind = K::kFloat;
    value.number = static_cast<double>(value.integer);
    value.integer = 0;
  }
  // The tag must agree with what the text resolved to: "!!int abc" is refused. Core tags of other
  // types are not checked and keep the resolved value.
  if ((type == "int" && value.kind != K::kInt) || (type == "float" && value.kind != K::kFloat) ||
      (type == "bool" && value.kind != K::kBool) || (type == "null" && value.kind != K::kNull)) {
    refuseValue(node, path, "a value of type !!" + std::string(type));
  }
  return value;
}

// ---- Collections ----

bool isMergeKey(const Node& key) {
  // The "?" tag marks a plain scalar, so a quoted "<<" is an ordinary key.
  return isScalar(key) &&
         ((key.tag == "?" && key.value == "<<") || key.tag == std::string(kTagPrefix) + "merge");
}

// The prefix keeps keys of different kinds apart: a key with no value is "n", the text n is "sn"
// and the empty text is "s". A list or mapping used as a key has no identity and gives "".
std::string keyId(const Node& key) {
  if (isScalar(key)) return "s" + key.value;
  if (key.kind == Node::Kind::kNull) return "n";
  return {};
}

Entries mappingEntries(const NodePtr& node, std::string_view path);

// Merge keys ("<<: *defaults") bring in the entries of other mappings that the
// mapping does not set itself; earlier sources win over later ones.
void mergeInto(Entries& entries, std::set<std::string>& seen, const NodePtr& source, std::string_view path) {
  // The source is flattened first, its own merge keys included, hence the mutual recursion with
  // mappingEntries. A source with no value brings nothing, and one that is no mapping is refused
  // there.
  for (auto& [key, value] : mappingEntries(source, path)) {
    std::string id = keyId(*key);
    // The insert both tests and claims the key, which is what lets an earlier source win. Keys
    // without an identity are let through unchecked.
    if (!id.empty() && !seen.insert(id).second) continue;
    entries.emplace_back(key, value);
  }
}

// The entries of a mapping (none for no value), merge keys resolved.
Entries mappingEntries(const NodePtr& node, std::string_view path) {
  if (isNull(*node)) return {};
  if (node->kind != Node::Kind::kMapping) refuse(*node, path, "a mapping");
  Entries entries;
  std::vector<NodePtr> merges;
  std::set<std::string> seen;
  const auto& children = node->children;
  // Keys and values lie alternately in one flat list, so the walk goes by pairs.
  for (std::size_t i = 0; i + 1 < children.size(); i += 2) {
    if (isMergeKey(*children[i])) {
      // Sources wait until the mapping's own keys are all in `seen`, so it does not matter where
      // "<<" stands. With d = {a: 0, b: 2}, {<<: *d, a: 1} yields a: 1 and then b: 2.
      merges.push_back(children[i + 1]);
      continue;
    }
    // The insert's result is not looked at: a key that occurs twice gives two entries, which the
    // readers apply in order.
    seen.insert(keyId(*children[i]));
    entries.emplace_back(children[i], children[i + 1]);
  }
  for (const NodePtr& merge : merges) {
    if (merge->kind == Node::Kind::kSequence) {
      for (const NodePtr& source : merge->children) mergeInto(entries, seen, source, path);
    } else {
      mergeInto(entries, seen, merge, path);
    }
  }
  return entries;
}

// A key with nothing after it, such as a bare "symlinks:", reads as an empty list.
std::vector<NodePtr> sequenceItems(const NodePtr& node, std::string_view path) {
  if (isNull(*node)) return {};
  if (node->kind != Node::Kind::kSequence) refuse(*node, path, "a list");
  return node->children;
}

// The field name a key matches, or nothing for keys no field can have.
std::optional<std::string_view> fieldName(const Node& key) {
  // An empty optional equals no field name, so the readers pass over such a key without an error.
  // The view returned points into the node and is good only while the node lives.
  if (!isScalar(key)) return std::nullopt;
  return key.value;
}

// A key of a mapping from text: any scalar as written, no value as "".
std::string textKey(const Node& key, std::string_view path) {
  if (key.kind == Node::Kind::kNull) return {};
  if (!isScalar(key)) refuse(key, path, "a text key");
  return key.value;
}

// ---- Typed fields ----

void readText(const NodePtr& node, std::string_view path, std::string& out) {
  // No value leaves `out` untouched: a bare "patches:" stays "" and later gets its default from
  // SetDefaults.
  if (isNull(*node)) return;
  if (!isScalar(*node)) refuse(*node, path, "a text");
  // Taken as written, with no resolving of types, so an unquoted 1.10 stays "1.10" and does not
  // turn into a number.
  out = node->value;
}

void readBool(const NodePtr& node, std::string_view path, bool& out) {
  if (isNull(*node)) return;
  if (!isScalar(*node)) refuse(*node, path, "a boolean");
  // The tag is not consulted, so a quoted boolean is accepted like a bare one. The older words are
  // tried only when this gives no boolean, and they must match exactly: "yES" is in neither set.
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
    refuseValue(*node, path, "a boolean");
  }
}

GNValue readGnValue(const NodePtr& node, const std::string& path);

GNArgMap readGnArgMap(const NodePtr& node, const std::string& path) {
  GNArgMap map;
  for (const auto& [key, value] : mappingEntries(node, path)) {
    std::string name = textKey(*key, path);
    // The path grows with the descent, so a mismatch deep inside is reported as, say,
    // gn_args.a.b[2].
    GNValue converted = readGnValue(value, path + "." + name);
    // A key with no value and the key "" both come out as "", so two entries can meet here; the
    // later one stays.
    map.insert_or_assign(std::move(name), std::move(converted));
  }
  return map;
}

GNValue readGnValue(const NodePtr& node, const std::string& path) {
  GNValue value;
  switch (node->kind) {
    // An argument with no value is kept as kNull and not dropped. In GetGNArgs it therefore still
    // replaces the value of an earlier layer.
    case Node::Kind::kNull: break;
    case Node::Kind::kScalar: value = scalarValue(*node, path); break;
    case Node::Kind::kSequence: {
      value.kind = GNValue::Kind::kList;
      const auto& items = node->children;
      value.list.reserve(items.size());
      for (std::size_t i = 0; i < items.size(); ++i) {
        value.list.push_back(readGnValue(items[i], fmt::format("{}[{}]", path, i)));
      }
      break;
    }
    case Node::Kind::kMapping:
      value.kind = GNValue::Kind::kMap;
      value.map = readGnArgMap(node, path);
      break;
  }
  return value;
}

// A node with no value gives an empty BuildConfig. Under build.os, ValidateConfig then refuses it
// for its missing chromium_version; under build.variant it stands.
BuildConfig readBuildConfig(const NodePtr& node, const std::string& path) {
  BuildConfig build;
  for (const auto& [key, value] : mappingEntries(node, path)) {
    auto name = fieldName(*key);
    if (name == "gn_args") {
      // The map is replaced whole. Merge keys work on one level only, so an entry's own gn_args
      // hides all the arguments of a gn_args merged in through "<<".
      build.GNArgs = readGnArgMap(value, path + ".gn_args");
    } else if (name == "chromium_version") {
      readText(value, path + ".chromium_version", build.ChromiumVersion);
    } else if (name == "orvo_version") {
      readText(value, path + ".orvo_version", build.OrvoVersion);
    }
  }
  return build;
}

// Entry names are not checked against a list of known systems or variants; the lookups later find
// them by the same text.
std::map<std::string, BuildConfig> readBuildConfigs(const NodePtr& node, const std::string& path) {
  std::map<std::string, BuildConfig> configs;
  for (const auto& [key, value] : mappingEntries(node, path)) {
    std::string name = textKey(*key, path);
    BuildConfig build = readBuildConfig(value, path + "." + name);
    configs.insert_or_assign(std::move(name), std::move(build));
  }
  return configs;
}

void readBuildSection(const NodePtr& node, BuildSection& build) {
  for (const auto& [key, value] : mappingEntries(node, "build")) {
    auto name = fieldName(*key);
    if (name == "os") {
      build.OS = readBuildConfigs(value, "build.os");
    } else if (name == "variant") {
      // Variants share the reader of build.os, so versions are read for them too, though
      // ValidateConfig does not ask for any.
      build.Variant = readBuildConfigs(value, "build.variant");
    }
  }
}

void readProject(const NodePtr& node, ProjectInfo& project) {
  for (const auto& [key, value] : mappingEntries(node, "project")) {
    if (fieldName(*key) == "name") readText(value, "project.name", project.Name);
  }
}

std::vector<SymlinkRule> readSymlinks(const NodePtr& node) {
  std::vector<SymlinkRule> rules;
  auto items = sequenceItems(node, "symlinks");
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string path = fmt::format("symlinks[{}]", i);
    // Added before its fields are read, so an item with no value or with fields left out still
    // takes its place, with empty texts. That way the index in ValidateConfig's message matches
    // the position in the file.
    SymlinkRule& rule = rules.emplace_back();
    for (const auto& [key, value] : mappingEntries(items[i], path)) {
      auto name = fieldName(*key);
      if (name == "source") readText(value, path + ".source", rule.Source);
      if (name == "target") readText(value, path + ".target", rule.Target);
    }
  }
  return rules;
}

std::vector<ReplacementRule> readReplacements(const NodePtr& node) {
  std::vector<ReplacementRule> rules;
  auto items = sequenceItems(node, "replacements");
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string path = fmt::format("replacements[{}]", i);
    ReplacementRule& rule = rules.emplace_back();
    for (const auto& [key, value] : mappingEntries(items[i], path)) {
      auto name = fieldName(*key);
      if (name == "find") readText(value, path + ".find", rule.Find);
      if (name == "replace") readText(value, path + ".replace", rule.Replace);
      // Left out or without a value, the flag stays false.
      if (name == "case_sensitive") readBool(value, path + ".case_sensitive", rule.CaseSensitive);
    }
  }
  return rules;
}

// An item with no value stays in the list as "", because the slot is added before readText runs
// and leaves it alone.
std::vector<std::string> readTextList(const NodePtr& node, const std::string& path) {
  std::vector<std::string> texts;
  auto items = sequenceItems(node, path);
  for (std::size_t i = 0; i < items.size(); ++i)
    readText(items[i], fmt::format("{}[{}]", path, i), texts.emplace_back());
  return texts;
}

Config readConfig(const NodePtr& root) {
  Config config;
  // A document without content parses into a Config with nothing set. Refusing it is left to
  // ValidateConfig, which misses project.name.
  if (!root) return config;
  if (isNull(*root)) return config;
  if (root->kind != Node::Kind::kMapping) refuse(*root, "document", "a mapping");
  // The same flattening as for inner mappings, so "<<" works at the top level too. Names that
  // match no branch are skipped here; loading a file warns about them separately.
  for (const auto& [key, value] : mappingEntries(root, "document")) {
    auto name = fieldName(*key);
    if (name == "project") {
      readProject(value, config.Project);
    } else if (name == "patches") {
      readText(value, "patches", config.Patches);
    } else if (name == "overrides") {
      readText(value, "overrides", config.Overrides);
    } else if (name == "symlinks") {
      config.Symlinks = readSymlinks(value);
    } else if (name == "replacements") {
      config.Replacements = readReplacements(value);
    } else if (name == "protect") {
      config.Protect = readTextList(value, "protect");
    } else if (name == "exclude") {
      config.Exclude = readTextList(value, "exclude");
    } else if (name == "patch_policy") {
      config.PatchPolicy = readTextList(value, "patch_policy");
    } else if (name == "gn_args") {
      config.GNArgs = readGnArgMap(value, "gn_args");
    } else if (name == "build") {
      readBuildSection(value, config.Build);
    }
  }
  return config;
}

}  // namespace

// Syntax errors return straight from the YAML reader. Field errors are thrown through the
// recursive readers and end here, so callers see a Result and no FieldError. FieldError does not
// derive from std::exception and needs its own catch.
Result<Config> ParseConfig(std::string_view text) {
  ORVO_ASSIGN_OR_RETURN(NodePtr root, yaml::ParseDocument(text));
  try {
    return readConfig(root);
  } catch (const FieldError& e) {
    // The field's path holds the file's own keys, line breaks and all.
    return Fail(Error(base::OneLine(e.message)));
  } catch (const std::exception& e) {
    // For what the standard library or fmt may throw during the walk, such as std::bad_alloc; such
    // an error has no field or line to name.
    return Failf("yaml: {}", e.what());
  }
}

}  // namespace orvo::config
