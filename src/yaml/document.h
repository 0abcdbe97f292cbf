#pragma once

// A YAML document as a plain tree, read with yaml-cpp's event parser so that
// orvo.yaml gets the checks yaml-cpp's own node loader skips: duplicate keys,
// runaway nesting and alias bombs are refused with the line they occur on.
// Each node also knows where its text begins, so that one value can be
// edited in place (yaml/edit.h) with every other byte of the file kept.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvo::yaml {

struct Node {
  enum class Kind { kNull, kScalar, kSequence, kMapping };
  Kind kind = Kind::kNull;
  // "?" for a plain scalar, "!" for a quoted one, otherwise the explicit tag
  // ("tag:yaml.org,2002:str" for !!str).
  std::string tag;
  std::string value;  // scalars only
  int line = 0;       // 1-based
  // The byte offset in the text where the node begins: its anchor or tag
  // when it has one. For a null without text, where the next token is.
  std::size_t offset = 0;
  bool flow = false;  // a collection in {} or [] rather than block style
  // This place holds an alias ("*name"), and `offset` is the alias's: the
  // node is a copy of the anchored one and shares its children.
  bool alias = false;
  bool aliased = false;  // some alias refers to this node
  // The items of a sequence, or keys and values alternating for a mapping.
  // An alias shares the children of the node it refers to, so the tree is
  // a DAG.
  std::vector<std::shared_ptr<const Node>> children;
};

using NodePtr = std::shared_ptr<const Node>;

// Deeper collections are refused: they are never a real configuration,
// everything that walks the tree recurses, and yaml-cpp itself gives up at
// about twice this depth with a message that names nothing.
inline constexpr int kMaxDepth = 256;
// How many nodes aliases may add to the document when it is expanded.
inline constexpr std::uint64_t kMaxAliasExpansion = 1'000'000;

// The first document of `text`; null when it holds no node at all (an empty
// file or only comments). Errors read "yaml: line N: <reason>".
Result<NodePtr> ParseDocument(std::string_view text);

// "a mapping", "a list", "a text" or "no value", for messages.
std::string_view KindName(const Node& node);

}  // namespace orvo::yaml
