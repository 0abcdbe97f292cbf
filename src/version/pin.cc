// Rewriting the Chromium version pinned in orvo.yaml. Only the version's
// own text changes: the file is the user's, with their comments, key order
// and layout, and a one-line pin change should read as one in a diff.

#include <optional>
#include <tuple>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/regular_file.h"
#include "version/chromium_version.h"
#include "yaml/document.h"
#include "yaml/edit.h"

namespace orvo::version {

namespace {

using yaml::Node;

constexpr std::string_view kPinKey = "chromium_version";

// As the configuration reader takes it (config/config.h).
constexpr size_t kMaxConfigBytes = size_t{16} << 20;

// The entry of `mapping` under the scalar key `name`: its key and value, or
// nulls when there is none.
std::pair<const Node*, const Node*> findEntry(const Node& mapping, std::string_view name) {
  for (std::size_t i = 0; i + 1 < mapping.children.size(); i += 2) {
    const Node& key = *mapping.children[i];
    if (key.kind == Node::Kind::kScalar && key.value == name) return {&key, mapping.children[i + 1].get()};
  }
  return {nullptr, nullptr};
}

const Node* entryValue(const Node& mapping, std::string_view name) { return findEntry(mapping, name).second; }

bool isMapping(const Node* node) { return node != nullptr && node->kind == Node::Kind::kMapping; }

// The file is read as a mapping from texts to values, which has no room for
// a list or mapping as a key anywhere.
const Node* collectionKey(const Node& node) {
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    const Node& child = *node.children[i];
    bool isKey = node.kind == Node::Kind::kMapping && i % 2 == 0;
    if (isKey && (child.kind == Node::Kind::kMapping || child.kind == Node::Kind::kSequence)) return &child;
    if (const Node* found = collectionKey(child)) return found;
  }
  return nullptr;
}

Result<yaml::NodePtr> parseMapping(std::string_view text) {
  ORVO_ASSIGN_OR_RETURN(yaml::NodePtr root, yaml::ParseDocument(text));
  if (!root || root->kind == Node::Kind::kNull) return yaml::NodePtr();
  if (root->kind != Node::Kind::kMapping) return Failf("the document is not a mapping");
  if (const Node* key = collectionKey(*root)) {
    return Failf("yaml: line {}: a collection cannot be a mapping key", key->line);
  }
  return root;
}

// Where the pin of `os` lives: the mapping build.os.<os>, and the pin's
// key and value when it has one.
struct PinPlace {
  const Node* entry = nullptr;
  const Node* key = nullptr;
  const Node* value = nullptr;
};

// Nothing when the file has no build.os mapping (then nothing is pinned).
Result<std::optional<PinPlace>> findPin(const yaml::NodePtr& root, const types::OS& os) {
  const Node* build = root ? entryValue(*root, "build") : nullptr;
  if (!isMapping(build)) return Failf("invalid config structure: project section not found");
  const Node* platforms = entryValue(*build, "os");
  if (!isMapping(platforms)) return std::nullopt;
  PinPlace place;
  place.entry = entryValue(*platforms, os);
  if (!isMapping(place.entry)) return Failf("invalid config structure: build section not found");
  std::tie(place.key, place.value) = findEntry(*place.entry, kPinKey);

  // Text that an alias repeats elsewhere cannot change in one place only.
  // An entry that is itself an alias gets a mapping of its own instead.
  const std::pair<const Node*, std::string> path[] = {
      {build, "build"},
      {platforms, "build.os"},
      {place.entry, "build.os." + os},
  };
  for (const auto& [node, name] : path) {
    if ((node->alias && node != place.entry) || node->aliased) {
      return Failf("cannot change the pin in place: {} is shared through a YAML alias", name);
    }
  }
  if (place.value != nullptr && place.value->aliased) {
    return Failf("cannot change the pin in place: build.os.{}.{} is shared through a YAML alias", os,
                 kPinKey);
  }
  return place;
}

}  // namespace

Result<std::string> PinChromiumVersionInText(std::string_view text, const std::string& newVersion,
                                             const types::OS& os) {
  ORVO_ASSIGN_OR_WRAP(yaml::NodePtr root, parseMapping(text), "failed to parse YAML");
  ORVO_ASSIGN_OR_RETURN(std::optional<PinPlace> place, findPin(root, os));
  if (!place) return std::string(text);
  const Node* pin = place->value;
  if (pin && !pin->alias && pin->kind == Node::Kind::kScalar && pin->value == newVersion)
    return std::string(text);

  const bool overridden = place->entry->alias;
  ORVO_ASSIGN_OR_WRAP(yaml::TextEdit edit,
                      overridden ? yaml::OverrideInAlias(text, *place->entry, kPinKey, newVersion)
                      : place->value
                          ? yaml::ReplaceValue(text, *place->entry, *place->key, *place->value, newVersion)
                          : yaml::AddEntry(text, *place->entry, kPinKey, newVersion),
                      "cannot change the pin in place");
  std::string rewritten = edit.ApplyTo(text);

  // The edit follows the text's layout; reading the result back proves it
  // changed the pin and nothing else before anything is written.
  auto reread = parseMapping(rewritten);
  std::optional<PinPlace> after;
  if (reread) {
    if (auto found = findPin(*reread, os); found) after = *found;
  }
  bool same = after && after->value != nullptr && after->value->kind == Node::Kind::kScalar &&
              after->value->value == newVersion;
  if (same && overridden) {
    // The entry is now "{<<: *name, chromium_version: ...}": what it merges
    // must be what the alias stood for.
    const auto& merged = after->entry->children;
    same = merged.size() == 4 && merged[0]->value == "<<" && yaml::SameTree(*place->entry, *merged[1]) &&
           yaml::SameTree(*root, **reread, after->entry);
  } else if (same) {
    same = yaml::SameTree(*root, **reread, after->value);
  }
  if (!same) {
    return Failf(
        "cannot change the pin in place: build.os.{}.{} is written in a way this rewrite does not know", os,
        kPinKey);
  }
  return rewritten;
}

Result<PinRewrite> RewriteChromiumVersionInConfig(const std::string& configPath,
                                                  const std::string& newVersion, const types::OS& os) {
  PinRewrite rewrite;
  rewrite.configPath = configPath;
  ORVO_ASSIGN_OR_WRAP(rewrite.before, base::ReadRegularFile(configPath, kMaxConfigBytes),
                      "failed to read config file");
  // Every check comes before the write, so a refused file stays as it was.
  ORVO_ASSIGN_OR_RETURN(rewrite.after, PinChromiumVersionInText(rewrite.before, newVersion, os));

  // Written beside the old file and renamed over it: an interrupted run
  // leaves either configuration whole, never a truncated one.
  ORVO_TRY_WRAP(base::WriteFileAtomically(configPath, rewrite.after), "failed to write config file");
  return rewrite;
}

Status UpdateChromiumVersionInConfig(const std::string& configPath, const std::string& newVersion,
                                     const types::OS& os) {
  ORVO_TRY(RewriteChromiumVersionInConfig(configPath, newVersion, os));
  return Ok();
}

Status RollBackChromiumVersionInConfig(const PinRewrite& rewrite, const std::string& oldVersion,
                                       const types::OS& os) {
  // The user may have edited the file while gclient ran; their edit stays
  // and only the pin goes back.
  auto now = base::ReadRegularFile(rewrite.configPath, kMaxConfigBytes);
  if (!now || *now != rewrite.after) return UpdateChromiumVersionInConfig(rewrite.configPath, oldVersion, os);
  ORVO_TRY_WRAP(base::WriteFileAtomically(rewrite.configPath, rewrite.before), "failed to write config file");
  return Ok();
}

}  // namespace orvo::version
