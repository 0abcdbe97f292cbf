/*
 * Rewrites brand text in grit's XML files as byte edits over the original text, so whatever no
 * edit touches is copied unchanged. A scanner walks the tokens, and a message's contents become
 * segments from which both its presentable text and its edits are made. The presentable text
 * before and after the rules gives a message's old and new id. The translation pass takes such id
 * pairs as a plan and moves the elements to their new ids. Positions are offsets into the text
 * being scanned, and the edits are applied together once scanning is over.
 */
#include "rebrand/grit_files.h"

#include <algorithm>
#include <optional>

#include "rebrand/grit_id.h"
#include "rebrand/xml_scan.h"

namespace orvo::rebrand {

namespace {

using Kind = XmlToken::Kind;

// One byte range of the file replaced by new bytes.
struct Edit {
  // The range is half open; with `begin` equal to `end` the edit is a pure insertion.
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

// The ranges must not overlap, or `e.begin - copied` would wrap around. For "abcdef" with [1,3)
// set to "X" and "Y" inserted at 5, the pieces "a", "X", "de", "Y" and "f" give "aXdeYf".
std::string applyEdits(std::string_view text, std::vector<Edit>& edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(text.size() + 64 * edits.size());
  size_t copied = 0;
  for (const Edit& e : edits) {
    out.append(text, copied, e.begin - copied);
    out += e.text;
    copied = e.end;
  }
  out.append(text, copied, std::string_view::npos);
  return out;
}

// White space as Python's str.isspace() sees it, which grit strips.
size_t spaceAt(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f)) return 1;
  // The rest are multi-byte UTF-8 characters. The result is the width in bytes, and 0 means no
  // white space starts here, which is also the answer for a character cut off by the end of the
  // text.
  if (c < 0xc2 || i + 1 >= s.size()) return 0;
  auto c1 = static_cast<unsigned char>(s[i + 1]);
  if (c == 0xc2 && (c1 == 0x85 || c1 == 0xa0)) return 2;
  if (i + 2 >= s.size()) return 0;
  auto c2 = static_cast<unsigned char>(s[i + 2]);
  if (c == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;  // U+1680
  // U+2000 to U+200A, U+2028, U+2029 and U+202F.
  if (c == 0xe2 && c1 == 0x80 && (c2 <= 0x8a || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf)) return 3;
  if (c == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;  // U+205F
  if (c == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

// UTF-8 is read forwards, so this tries a start one, two and three bytes back and accepts only a
// character that ends exactly at `end`. For U+3000 the first two tries land on continuation bytes
// and the third returns 3.
size_t spaceBefore(std::string_view s, size_t end) {
  for (size_t width = 1; width <= 3 && width <= end; ++width) {
    if (spaceAt(s, end - width) == width) return width;
  }
  return 0;
}

std::string_view stripLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t w = spaceAt(s, i);
    if (w == 0) break;
    i += w;
  }
  return s.substr(i);
}

std::string_view stripRight(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t w = spaceBefore(s, end);
    if (w == 0) break;
    end -= w;
  }
  return s.substr(0, end);
}

// A message's contents as grit's parser sees them: runs of character data
// and placeholders.
struct Piece {
  bool placeholder = false;
  std::string text;  // decoded text, or the placeholder's presentation
};

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string presentable(std::vector<Piece> pieces) {
  // grit drops pure white-space runs at both ends, strips the outer runs
  // and removes one ''' from each end (it marks white space to keep); the
  // message then drops the white space left around its text.
  auto isBlank = [](const Piece& p) { return !p.placeholder && stripLeft(p.text).empty(); };
  while (!pieces.empty() && isBlank(pieces.front())) pieces.erase(pieces.begin());
  // Only the first and the last run are stripped here; a placeholder at either end shields the
  // text behind it. For "\n'''  Hi ", the placeholder NAME and "'''\n", the first run becomes "
  // Hi ", the last becomes empty, and the final strip gives "Hi NAME".
  if (!pieces.empty() && !pieces.front().placeholder) {
    std::string_view s = stripLeft(pieces.front().text);
    if (s.starts_with("'''")) s.remove_prefix(3);
    pieces.front().text = std::string(s);
  }
  while (!pieces.empty() && isBlank(pieces.back())) pieces.pop_back();
  if (!pieces.empty() && !pieces.back().placeholder) {
    std::string_view s = stripRight(pieces.back().text);
    if (s.ends_with("'''")) s.remove_suffix(3);
    pieces.back().text = std::string(s);
  }
  std::string text;
  for (const Piece& p : pieces) text += p.text;
  return std::string(stripRight(stripLeft(text)));
}

// The parts of one <message> element.
struct Segment {
  // Offsets into the text the scanner ran over, so `segmentText` must be given that same text. For
  // a placeholder they cover its opening tag only.
  enum class Type { kText, kCData, kPlaceholder } type = Type::kText;
  size_t begin = 0;
  size_t end = 0;
  std::string presentation;  // placeholders
};

struct Message {
  size_t contentBegin = 0;
  std::string name;
  std::string meaning;
  bool keyed = true;
  bool supported = true;  // false when a child other than <ph> is found
  std::optional<XmlAttribute> desc;
  std::vector<Segment> segments;
};

// A missing attribute and an empty one both come back as an empty string; code that needs the
// position calls `FindAttribute` itself.
std::string attribute(std::string_view text, const XmlToken& tag, std::string_view name) {
  auto a = FindAttribute(text, tag, name);
  return a ? DecodeXml(AttributeText(text, *a)) : std::string();
}

// Reads the element that `start` opens up to its end tag; false when the
// file ends first.
bool skipElement(XmlScanner& scanner, const XmlToken& start) {
  // Counts only tags of the same name, so a nested element of that name does not end the skip
  // early. The scanner is left just after the matching end tag.
  int depth = 1;
  XmlToken t;
  while (depth > 0 && scanner.Next(t)) {
    if (t.kind == Kind::kStart && t.name == start.name) ++depth;
    if (t.kind == Kind::kEnd && t.name == start.name) --depth;
  }
  return depth == 0;
}

// Reads a message's contents after its start tag, up to </message>.
bool readMessage(std::string_view text, XmlScanner& scanner, Message& m) {
  // The start tag must have been consumed already and must not be self-closing, or the read would
  // run on into the next message. Comments add no segment, so the text on either side of one stays
  // in separate segments.
  XmlToken t;
  while (scanner.Next(t)) {
    switch (t.kind) {
      case Kind::kText: m.segments.push_back({Segment::Type::kText, t.begin, t.end, {}}); break;
      case Kind::kCData: m.segments.push_back({Segment::Type::kCData, t.begin, t.end, {}}); break;
      case Kind::kComment:
      case Kind::kOther: break;
      case Kind::kEnd:
        if (t.name == "message") return true;
        m.supported = false;
        break;
      case Kind::kEmpty:
      case Kind::kStart:
        if (t.name == "ph") {
          m.segments.push_back(
              {Segment::Type::kPlaceholder, t.begin, t.end, upperAscii(attribute(text, t, "name"))});
        } else {
          // The child's contents are skipped and missing from the segments, so the text built from
          // them is incomplete. Clearing `supported` makes `RebrandMessages` leave the character
          // data alone.
          m.supported = false;
        }
        if (t.kind == Kind::kStart && !skipElement(scanner, t)) return false;
        break;
    }
  }
  return false;
}

std::string segmentText(std::string_view text, const Segment& s) {
  std::string_view raw = text.substr(s.begin, s.end - s.begin);
  // "<![CDATA[" is 9 bytes and "]]>" is 3, 12 in all: "<![CDATA[a&b]]>" has 15 bytes and yields
  // the 3 bytes "a&b". Entities mean nothing inside CDATA, so nothing is decoded.
  if (s.type == Segment::Type::kCData) return std::string(raw.substr(9, raw.size() - 12));
  return DecodeXml(raw);
}

}  // namespace

std::string PresentableText(std::string_view content) {
  // `readMessage` stops at an end tag, so the bare contents get a message element around them,
  // whose start tag is read and dropped first.
  std::string wrapped = "<message>" + std::string(content) + "</message>";
  XmlScanner scanner(wrapped);
  XmlToken start;
  scanner.Next(start);
  Message m;
  if (!readMessage(wrapped, scanner, m)) return {};
  std::vector<Piece> pieces;
  for (const Segment& s : m.segments) {
    if (s.type == Segment::Type::kPlaceholder) {
      pieces.push_back({true, s.presentation});
    } else {
      pieces.push_back({false, segmentText(wrapped, s)});
    }
  }
  return presentable(std::move(pieces));
}

GrdStructure ReadGrdStructure(std::string_view text) {
  GrdStructure structure;
  XmlScanner scanner(text);
  XmlToken t;
  bool inTranslations = false;
  while (scanner.Next(t)) {
    if (t.kind == Kind::kStart || t.kind == Kind::kEmpty) {
      if (t.name == "grit") {
        if (auto base = FindAttribute(text, t, "base_dir")) {
          structure.baseDir = DecodeXml(AttributeText(text, *base));
        }
      } else if (t.name == "part") {
        if (auto file = FindAttribute(text, t, "file")) {
          structure.parts.push_back(DecodeXml(AttributeText(text, *file)));
        }
      } else if (t.name == "translations" && t.kind == Kind::kStart) {
        inTranslations = true;
      } else if (t.name == "file" && inTranslations) {
        structure.translations.push_back({attribute(text, t, "path"), attribute(text, t, "lang")});
      }
    } else if (t.kind == Kind::kEnd && t.name == "translations") {
      inTranslations = false;
    }
  }
  return structure;
}

MessageFileResult RebrandMessages(std::string_view text, const Rewriter& rewriter) {
  MessageFileResult result;
  std::vector<Edit> edits;
  XmlScanner scanner(text);
  XmlToken t;
  std::string replaced;
  while (scanner.Next(t)) {
    // A self-closing message counts too: it has no contents to read, but may have a `desc` to
    // rewrite and an id to report.
    if ((t.kind != Kind::kStart && t.kind != Kind::kEmpty) || t.name != "message") continue;
    Message m;
    m.name = attribute(text, t, "name");
    m.meaning = attribute(text, t, "meaning");
    m.keyed = attribute(text, t, "use_name_for_id") != "true";
    m.desc = FindAttribute(text, t, "desc");
    if (t.kind == Kind::kStart && !readMessage(text, scanner, m)) break;

    MessageChange change;
    change.name = m.name;
    change.keyed = m.keyed;
    std::vector<Piece> before, after;
    // Lets the end of the loop tell whether this message added an edit. A change to `desc` alone
    // is reported as well, although the id, built from text and `meaning`, stays the same.
    size_t editsBefore = edits.size();
    if (m.desc) {
      auto raw = AttributeText(text, *m.desc);
      if (rewriter.Apply(raw, m.desc->quote, replaced)) {
        edits.push_back({m.desc->begin, m.desc->end, replaced});
      }
    }
    // `before` and `after` grow in step and differ only where a rule changed character data.
    // Placeholders and CDATA go into both unchanged.
    for (const Segment& s : m.segments) {
      if (s.type == Segment::Type::kPlaceholder) {
        before.push_back({true, s.presentation});
        after.push_back({true, s.presentation});
        continue;
      }
      std::string decoded = segmentText(text, s);
      before.push_back({false, decoded});
      if (s.type == Segment::Type::kText && m.supported &&
          rewriter.Apply(text.substr(s.begin, s.end - s.begin), 0, replaced)) {
        // The rules work on the raw bytes, and the result is decoded for the fingerprint, so the
        // new id is computed from the very text written to the file.
        after.push_back({false, DecodeXml(replaced)});
        edits.push_back({s.begin, s.end, std::move(replaced)});
      } else {
        after.push_back({false, std::move(decoded)});
      }
    }
    change.oldText = presentable(std::move(before));
    change.newText = presentable(std::move(after));
    if (m.keyed) {
      change.oldId = MessageId(change.oldText, m.meaning);
      change.newId = change.oldText == change.newText ? change.oldId : MessageId(change.newText, m.meaning);
      result.ids.push_back({change.oldId, change.newId, m.name});
    }
    if (edits.size() > editsBefore) result.changes.push_back(std::move(change));
  }
  // `changes` and `ids` may already hold the messages read before the failure, so `wellFormed` has
  // to be checked before they are used.
  if (scanner.Failed()) {
    result.wellFormed = false;
    return result;
  }
  if (!edits.empty()) {
    result.changed = true;
    result.content = applyEdits(text, edits);
  }
  return result;
}

// Works in three passes: collect the elements, reserve the ids that stay, then build the edits. No
// edit can be decided during the scan, as a translation further down may already hold the id an
// earlier one wants.
TranslationFileResult RebrandTranslations(std::string_view text, const TranslationPlan& plan,
                                          const Rewriter& rewriter) {
  TranslationFileResult result;
  // The translations in file order, with what their elements hold.
  struct Entry {
    std::uint64_t id = 0;
    bool numeric = false;
    XmlAttribute idAttr;
    size_t begin = 0, end = 0;                     // the whole element
    size_t separatorBegin = 0;                     // the white space before it
    std::vector<std::pair<size_t, size_t>> texts;  // character data outside <ph>
  };
  std::vector<Entry> entries;
  XmlScanner scanner(text);
  XmlToken t;
  size_t lastEnd = 0;
  while (scanner.Next(t)) {
    if (t.kind == Kind::kStart && t.name == "translationbundle") {
      result.lang = attribute(text, t, "lang");
    }
    if (t.kind != Kind::kStart || t.name != "translation") {
      // Text tokens do not advance `lastEnd`, so the gap from there to the next element is the
      // white space that sets it apart.
      if (t.kind != Kind::kText) lastEnd = t.end;
      continue;
    }
    Entry e;
    e.begin = t.begin;
    e.separatorBegin = lastEnd;
    auto id = FindAttribute(text, t, "id");
    if (id) {
      e.idAttr = *id;
      std::string_view digits = AttributeText(text, *id);
      // 20 digits is the length of the largest 64-bit value. An id that is not a plain number
      // keeps the value 0, and `numeric` keeps it from being looked up in the plan.
      e.numeric = !digits.empty() && digits.size() <= 20 &&
                  std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
      for (char c : digits) e.id = e.numeric ? e.id * 10 + static_cast<std::uint64_t>(c - '0') : 0;
    }
    bool closed = false;
    while (scanner.Next(t)) {
      if (t.kind == Kind::kText) {
        e.texts.emplace_back(t.begin, t.end);
      } else if (t.kind == Kind::kStart && !skipElement(scanner, t)) {
        // Nested elements are skipped whole, so the text of a <ph> never reaches `texts` and the
        // rules cannot alter it.
        break;
      } else if (t.kind == Kind::kEnd && t.name == "translation") {
        closed = true;
        break;
      }
    }
    if (!closed) break;
    e.end = t.end;
    lastEnd = t.end;
    entries.push_back(std::move(e));
  }
  if (scanner.Failed()) {
    result.wellFormed = false;
    return result;
  }

  // Which ids end up taken: translations that keep theirs first, then
  // each moving one in file order.
  std::unordered_set<std::uint64_t> taken;
  // With 5 moving to 7 and another translation staying at 7, 7 is reserved here, so 5 cannot take
  // it, whichever comes first in the file.
  for (const Entry& e : entries) {
    if (!e.numeric || !plan.moves.contains(e.id)) taken.insert(e.id);
  }
  std::map<std::uint64_t, std::uint64_t> movedFrom;  // new id to the old one that took it
  std::vector<Edit> edits;
  std::string replaced;
  auto rebrandText = [&](const Entry& e, std::string_view element, size_t offset, std::string& out) {
    // The element's bytes with the rules applied to its character data.
    bool changed = false;
    out.assign(element);
    // Goes from last to first, as a replacement may change the length and would shift the
    // positions of everything after it. `offset` turns file positions into element positions: with
    // an element at 100, text at 120 is at 20.
    for (auto it = e.texts.rbegin(); it != e.texts.rend(); ++it) {
      if (rewriter.Apply(text.substr(it->first, it->second - it->first), 0, replaced)) {
        out.replace(it->first - offset, it->second - it->first, replaced);
        changed = true;
      }
    }
    return changed;
  };
  for (const Entry& e : entries) {
    auto move = e.numeric ? plan.moves.find(e.id) : plan.moves.end();
    if (move == plan.moves.end()) {
      // With a known .grd, a translation whose message did not move keeps its text even where a
      // rule would match.
      if (!plan.allText) continue;
      std::string element;
      if (rebrandText(e, text.substr(e.begin, e.end - e.begin), e.begin, element)) {
        edits.push_back({e.begin, e.end, std::move(element)});
        ++result.texts;
      }
      continue;
    }
    const std::uint64_t newId = move->second;
    if (taken.contains(newId)) {
      auto other = movedFrom.find(newId);
      // If 5 and 6 both move to 9, 5 gets it and 6 is reported as {9, 5, 6}. If a translation that
      // stays holds 9, no move is recorded and `keptFrom` is 9 itself.
      result.collisions.push_back({newId, other != movedFrom.end() ? other->second : newId, e.id});
      if (!plan.inUse.contains(e.id)) result.orphans.push_back(e.id);
      // The translation stays where it is, so its id must be closed to later moves.
      taken.insert(e.id);
      continue;
    }
    taken.insert(newId);
    movedFrom[newId] = e.id;
    std::string element;
    bool textChanged = rebrandText(e, text.substr(e.begin, e.end - e.begin), e.begin, element);
    std::string newIdText = std::to_string(newId);
    // The id sits in the start tag, before all character data, so the text replacements have not
    // shifted it. Replacing the id first could have shifted the text.
    size_t idAt = e.idAttr.begin - e.begin;
    element.replace(idAt, e.idAttr.end - e.idAttr.begin, newIdText);
    ++result.moved;
    if (textChanged) ++result.texts;
    if (plan.inUse.contains(e.id)) {
      // Another message still has the old id: its translation stays, and
      // a copy under the new id follows it on a line of its own.
      taken.insert(e.id);
      // Reuses the bytes before the original, so a copy of an element preceded by a newline and
      // two spaces gets the same indent. The original keeps its old id and its old text.
      std::string separator(text.substr(e.separatorBegin, e.begin - e.separatorBegin));
      if (separator.find('\n') == std::string::npos) separator = "\n";
      edits.push_back({e.end, e.end, separator + element});
    } else {
      edits.push_back({e.begin, e.end, std::move(element)});
    }
  }
  if (!edits.empty()) {
    result.content = applyEdits(text, edits);
    // Compared byte by byte, as edits can reproduce what was there; `content` may then be filled
    // while `changed` stays false.
    result.changed = result.content != text;
  }
  return result;
}

}  // namespace orvo::rebrand
