#pragma once

// Rebranding one grit file's text. A .grd or .grdp holds the English
// messages: only the user-visible text of each <message> changes (its
// character data and the `desc` attribute; never a placeholder <ph> or its
// example <ex>, never `name`, `meaning` or other attributes, never a
// comment). A .xtb holds one locale's translations, keyed by the grit id of
// their message: a message whose text changed has a new id, and its
// translations must move to it. Every function returns the file's new
// bytes with only those edits made; the rest stays byte for byte.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "rebrand/rules.h"

namespace orvo::rebrand {

// What a .grd names: the .grdp parts it includes (as written, relative to
// the including file) and its translation files (relative to the .grd's
// folder joined with its `base_dir`).
struct GrdStructure {
  std::vector<std::string> parts;
  struct Translation {
    std::string path;
    std::string lang;
  };
  std::vector<Translation> translations;
  std::string baseDir = ".";
};
GrdStructure ReadGrdStructure(std::string_view text);

struct MessageChange {
  std::string name;
  bool keyed = true;  // false for a message whose id is its name
  std::uint64_t oldId = 0;
  std::uint64_t newId = 0;
  std::string oldText;  // presentable text, as grit fingerprints it
  std::string newText;
};

struct MessageFileResult {
  bool wellFormed = true;
  bool changed = false;
  std::string content;  // the new bytes when changed
  // Messages whose text or description changed, in file order.
  std::vector<MessageChange> changes;
  // Every message with an id: its id before and after the rebranding.
  struct Keyed {
    std::uint64_t oldId = 0;
    std::uint64_t newId = 0;
    std::string name;
  };
  std::vector<Keyed> ids;
};

// Rebrands the messages of a .grd or .grdp.
MessageFileResult RebrandMessages(std::string_view text, const Rewriter& rewriter);

// The presentable text of a message's contents (the bytes between
// <message ...> and </message>) as grit builds it: character data decoded,
// each <ph> as its upper-cased name, white space and ''' at both ends
// removed. Exposed for tests.
std::string PresentableText(std::string_view content);

// How a .xtb's translations move.
struct TranslationPlan {
  // Old id to new id, for every message whose id changed.
  std::map<std::uint64_t, std::uint64_t> moves;
  // Ids some message has after the rebranding: a translation of one of
  // them is still needed where it is.
  std::unordered_set<std::uint64_t> inUse;
  // Names for the reports: a message's id before the rebranding to its
  // name.
  std::map<std::uint64_t, std::string> names;
  // Without a known .grd the translations' text is rebranded wherever the
  // rules match; with one, only the translations of changed messages.
  bool allText = false;
};

struct Collision {
  std::uint64_t id = 0;  // the id two messages now share
  std::uint64_t keptFrom = 0;
  std::uint64_t leftFrom = 0;  // its translation stays under this id
};

struct TranslationFileResult {
  bool wellFormed = true;
  bool changed = false;
  std::string content;
  std::string lang;  // the bundle's own lang attribute
  int moved = 0;     // translations now under their message's new id
  int texts = 0;     // translations whose text changed
  std::vector<Collision> collisions;
  // Old ids whose translation stays behind and that no message has now.
  std::vector<std::uint64_t> orphans;
};

TranslationFileResult RebrandTranslations(std::string_view text, const TranslationPlan& plan,
                                          const Rewriter& rewriter);

}  // namespace orvo::rebrand
