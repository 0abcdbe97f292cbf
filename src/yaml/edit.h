#pragma once

// Edits of a YAML document's text that change one value and keep every
// other byte: comments, key order, quoting and indentation stay as the
// user wrote them. The nodes come from ParseDocument of the same text.
// These find the place by the text's own layout; callers that must be sure
// read the result back (a layout they do not foresee gives a wrong place,
// never a crash).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "yaml/document.h"

namespace orvo::yaml {

// Replace the bytes [begin, end) of the text with `text`.
struct TextEdit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;

  std::string ApplyTo(std::string_view document) const;
};

// Gives the value of the entry `key`: `value` of a mapping the text `text`
// of the new value, in the style the old value was written in where that
// style can hold it (a block scalar, an alias or no value become plain).
// An anchor or tag before the old value stays. Fails for a collection.
Result<TextEdit> ReplaceValue(std::string_view document, const Node& mapping, const Node& key,
                              const Node& value, std::string_view text);

// Adds the entry `key`: `text` to `mapping` as its first entry, in the
// mapping's own style and indentation.
Result<TextEdit> AddEntry(std::string_view document, const Node& mapping, std::string_view key,
                          std::string_view text);

// Gives the mapping that the alias `alias` stands for an entry `key`:
// `text` of its own, in that place only: the alias becomes a flow mapping
// that merges the aliased one ("{<<: *name, key: text}").
Result<TextEdit> OverrideInAlias(std::string_view document, const Node& alias, std::string_view key,
                                 std::string_view text);

// Whether `a` and `b` hold the same document: the same kinds, tags, texts
// and entries in the same order, aliases expanded. `changed`, a value of
// an entry in `b`, may differ from its counterpart in `a`, and its entry
// may be missing from `a`.
bool SameTree(const Node& a, const Node& b, const Node* changed = nullptr);

}  // namespace orvo::yaml
