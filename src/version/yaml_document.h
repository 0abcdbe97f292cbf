#pragma once

// A YAML document as plain values, for rewriting orvo.yaml: read with the
// configuration's own reader, aliases expanded into copies (so changing one
// value changes only that place), and written back in one fixed style: block
// collections, every mapping's keys in byte order, each nested level four
// spaces deeper (sequence items under a key included), empty collections
// as {} and []. Comments, anchors and the original quoting are gone, but
// every scalar reads back as the same value: plain scalars are written as
// they were, and texts that a reader could take for a number, a boolean or
// null are double-quoted.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace orvo::version {

struct YamlEntry;

struct YamlNode {
  enum class Kind { kNull, kScalar, kSequence, kMapping };
  Kind kind = Kind::kNull;
  // kScalar: the text, and whether it is a text whatever it looks like
  // (quoted, a block scalar or tagged !!str) rather than a plain scalar
  // whose type a reader infers from it.
  std::string scalar;
  bool is_text = false;
  // kScalar that is no text: the core-schema type its tag asked for
  // ("float", "int", "bool" or "null"), written back as "!!<type> " since
  // it can change the reading ("!!float 1" is no integer). Other tags
  // change nothing for the configuration's reader and are dropped.
  std::string type_tag;
  std::vector<YamlNode> items;      // kSequence
  std::vector<YamlEntry> entries;   // kMapping, in document order

  static YamlNode Text(std::string text);
  // The value under the scalar key `key`, or null when there is none.
  YamlNode* Find(std::string_view key);
};

struct YamlEntry {
  YamlNode key;  // always a scalar or null
  YamlNode value;
};

// Parses the first document; an empty one is null. Errors are the
// configuration reader's ("yaml: line N: <reason>": malformed text,
// duplicate keys, runaway nesting or aliasing) and collections as keys.
Result<YamlNode> ParseYAML(std::string_view text);

// The document as text, ending in a line break.
std::string EmitYAML(const YamlNode& root);

// Whether a plain scalar `text` could read back as something other than a
// text: null, a boolean in any spelling YAML readers accept, or a number.
bool MayReadAsNonString(std::string_view text);

// `text` in double quotes with YAML escapes.
std::string DoubleQuoted(std::string_view text);

}  // namespace orvo::version
