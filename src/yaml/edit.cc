/*
 * Turns a change to one value into a byte range and its replacement text, working from the offsets
 * the parsed nodes carry. ReplaceValue, AddEntry and OverrideInAlias each scan the source from
 * such an offset, since a node tells where it begins but not where it ends, and return a TextEdit.
 * ApplyTo splices that edit into the text, after which offsets behind the edit no longer match, so
 * the result must be parsed again before another edit. SameTree can then compare the trees from
 * before and after, leaving out the one value that was meant to change.
 */
#include "yaml/edit.h"

#include "yaml/scalar.h"

namespace orvo::yaml {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBreak(char c) { return c == '\n' || c == '\r'; }
bool isFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

std::size_t skipBlanks(std::string_view doc, std::size_t pos) {
  while (pos < doc.size() && isBlank(doc[pos])) ++pos;
  return pos;
}

// Past blanks, line breaks and comments.
std::size_t skipSpace(std::string_view doc, std::size_t pos) {
  while (pos < doc.size()) {
    if (isBlank(doc[pos]) || isBreak(doc[pos])) {
      ++pos;
    } else if (doc[pos] == '#') {
      while (pos < doc.size() && doc[pos] != '\n') ++pos;
    } else {
      break;
    }
  }
  return pos;
}

// Searching from `pos - 1` keeps a break at `pos` itself from counting as the start of its own
// line. In "a\nb", position 2 finds the break at 1 and gives 2.
std::size_t lineStart(std::string_view doc, std::size_t pos) {
  std::size_t previous = doc.rfind('\n', pos == 0 ? 0 : pos - 1);
  return pos == 0 || previous == std::string_view::npos ? 0 : previous + 1;
}

// Counts spaces only, as YAML allows no tabs in indentation.
std::size_t indentation(std::string_view doc, std::size_t lineStart) {
  std::size_t pos = lineStart;
  while (pos < doc.size() && doc[pos] == ' ') ++pos;
  return pos - lineStart;
}

// Where a line's text ends, before its "\n" or "\r\n".
std::size_t lineEnd(std::string_view doc, std::size_t pos) {
  std::size_t end = doc.find('\n', pos);
  if (end == std::string_view::npos) end = doc.size();
  if (end > pos && doc[end - 1] == '\r') --end;
  return end;
}

// The bytes of a scalar's own text, after its anchor and tag, and the
// style it is written in.
struct Span {
  // Block scalars keep the default style too, because ScalarStyle has no value for them; their
  // replacement is therefore written plain or double-quoted.
  std::size_t begin = 0;
  std::size_t end = 0;
  ScalarStyle style = ScalarStyle::kPlain;
};

Error notFound(std::string_view what) { return Error(fmt::format("cannot find the text of {}", what)); }

// From an anchor or tag at `pos` to what follows them on the same line.
std::size_t skipProperties(std::string_view doc, std::size_t pos) {
  // Loops because a node may carry both an anchor and a tag, in either order: from "&a !!str x" it
  // stops at the "x".
  while (pos < doc.size() && (doc[pos] == '!' || doc[pos] == '&')) {
    while (pos < doc.size() && !isBlank(doc[pos]) && !isBreak(doc[pos])) ++pos;
    pos = skipBlanks(doc, pos);
  }
  return pos;
}

Result<std::size_t> endOfDoubleQuoted(std::string_view doc, std::size_t pos) {
  for (std::size_t i = pos + 1; i < doc.size(); ++i) {
    if (doc[i] == '\\') {
      // Steps over the escaped byte, so that the quote in \" does not end the scalar.
      ++i;
    } else if (doc[i] == '"') {
      return i + 1;
    }
  }
  return Fail(notFound("a double-quoted scalar"));
}

Result<std::size_t> endOfSingleQuoted(std::string_view doc, std::size_t pos) {
  for (std::size_t i = pos + 1; i < doc.size(); ++i) {
    if (doc[i] != '\'') continue;
    // Two quotes in a row stand for one quote in the text; only a single one closes the scalar.
    if (i + 1 < doc.size() && doc[i + 1] == '\'') {
      ++i;
    } else {
      return i + 1;
    }
  }
  return Fail(notFound("a single-quoted scalar"));
}

// A block scalar ends before the first non-blank line indented less than
// its content; trailing blank lines are left where they are.
std::size_t endOfBlockScalar(std::string_view doc, std::size_t pos, std::size_t parentIndent) {
  std::size_t headerEnd = pos + 1;
  std::size_t contentIndent = 0;
  while (headerEnd < doc.size() && !isBlank(doc[headerEnd]) && !isBreak(doc[headerEnd])) {
    char c = doc[headerEnd++];
    // A digit in the header sets the content's indentation relative to the parent: "|2" under a
    // parent at 2 gives 4. Chomping signs are passed over, and without a digit the first non-blank
    // line decides.
    if (c >= '1' && c <= '9') contentIndent = parentIndent + static_cast<std::size_t>(c - '0');
  }
  std::size_t end = headerEnd;
  // The search starts at the header, so a comment after "|" is skipped together with the rest of
  // its line.
  std::size_t line = doc.find('\n', pos);
  while (line != std::string_view::npos) {
    std::size_t start = line + 1;
    std::size_t indent = indentation(doc, start);
    std::size_t textEnd = lineEnd(doc, start);
    // Moved on before the tests below, since the `continue` for a blank line would otherwise visit
    // the same line forever.
    line = doc.find('\n', start);
    if (start + indent == textEnd) continue;  // a blank line
    if (contentIndent == 0) contentIndent = indent;
    if (indent < contentIndent || indent <= parentIndent) break;
    // Only a content line moves the end, and it excludes the line break. In "k: |\n  a\n\nz: 1"
    // the end stays after "a": the blank line is passed over and "z", at indentation 0, stops the
    // loop.
    end = textEnd;
  }
  return end;
}

// A plain scalar's text folds its line breaks: one becomes a blank, more
// become one line break fewer, and blanks around them go. Walking the
// source against the value finds where it ends.
Result<std::size_t> endOfPlain(std::string_view doc, std::size_t pos, std::string_view value) {
  std::size_t i = pos;
  std::size_t j = 0;
  while (j < value.size()) {
    if (i >= doc.size()) return Fail(notFound("a plain scalar"));
    // The run is measured before anything is compared, because blanks ahead of a line break are
    // dropped from the value and must not be matched against it.
    std::size_t runEnd = i;
    int breaks = 0;
    while (runEnd < doc.size() && (isBlank(doc[runEnd]) || isBreak(doc[runEnd]))) {
      if (doc[runEnd] == '\n') ++breaks;
      ++runEnd;
    }
    // Without a line break, blanks belong to the value as they are and are compared one byte at a
    // time.
    if (breaks == 0) {
      if (doc[i] != value[j]) return Fail(notFound("a plain scalar"));
      ++i;
      ++j;
      continue;
    }
    // For "a\n  b" with the value "a b", the run of three bytes matches the single blank, and both
    // sides then stand at "b". Two breaks in a run match one "\n", three match two.
    std::string_view folded = breaks == 1 ? " " : std::string_view();
    std::string newlines(static_cast<std::size_t>(breaks - 1), '\n');
    if (breaks > 1) folded = newlines;
    if (value.substr(j, folded.size()) != folded) return Fail(notFound("a plain scalar"));
    j += folded.size();
    i = runEnd;
  }
  return i;
}

// Finds where a scalar's text starts and ends by its first byte after the properties.
// `parentIndent` matters to block scalars alone. A plain scalar has no closing mark, so its end
// comes from walking the node's value; an empty value gives an empty span, which callers treat as
// a place to insert.
Result<Span> scalarSpan(std::string_view doc, const Node& node, std::size_t parentIndent) {
  Span span;
  span.begin = skipProperties(doc, node.offset);
  // A tag on a line of its own puts its value on the next.
  if (span.begin < doc.size() && (doc[span.begin] == '#' || isBreak(doc[span.begin])) &&
      !node.value.empty()) {
    // Done only for a value with text: after an empty one, the next line may already belong to
    // another entry.
    span.begin = skipSpace(doc, span.begin);
  }
  if (span.begin >= doc.size()) {
    span.end = span.begin;
    return span;
  }
  switch (doc[span.begin]) {
    case '"': {
      span.style = ScalarStyle::kDoubleQuoted;
      ORVO_ASSIGN_OR_RETURN(span.end, endOfDoubleQuoted(doc, span.begin));
      return span;
    }
    case '\'': {
      span.style = ScalarStyle::kSingleQuoted;
      ORVO_ASSIGN_OR_RETURN(span.end, endOfSingleQuoted(doc, span.begin));
      return span;
    }
    case '|':
    case '>': span.end = endOfBlockScalar(doc, span.begin, parentIndent); return span;
    default: {
      ORVO_ASSIGN_OR_RETURN(span.end, endOfPlain(doc, span.begin, node.value));
      return span;
    }
  }
}

// The length of a null spelled out at `pos`, or 0. What spells a null is
// the reader's rule, not a list of its own here.
std::size_t nullWordAt(std::string_view doc, std::size_t pos) {
  std::size_t end = pos;
  while (end < doc.size() && !isBlank(doc[end]) && !isBreak(doc[end]) && !isFlowIndicator(doc[end])) ++end;
  // The empty word is ruled out first because ResolvePlain counts it as a null too. "~}" gives 1,
  // "null, b" gives 4 and "nullable" gives 0.
  if (end == pos || ResolvePlain(doc.substr(pos, end - pos)).kind != PlainValue::Kind::kNull) return 0;
  return end - pos;
}

}  // namespace

// Needs begin <= end <= document.size(), for an edit made from this same text; `substr` throws
// when an offset lies past the end.
std::string TextEdit::ApplyTo(std::string_view document) const {
  std::string out;
  out.reserve(document.size() - (end - begin) + text.size());
  out.append(document.substr(0, begin));
  out.append(text);
  out.append(document.substr(end));
  return out;
}

Result<TextEdit> ReplaceValue(std::string_view document, const Node& mapping, const Node& key,
                              const Node& value, std::string_view text) {
  const Context context = mapping.flow ? Context::kFlow : Context::kBlock;
  const std::size_t indent = indentation(document, lineStart(document, key.offset));
  TextEdit edit;
  edit.text = TextScalar(text, ScalarStyle::kPlain, context);

  // Tested before the kind, because an alias node has the kind and value of the node it copies
  // while its offset points at "*name". Only the alias is replaced, and the anchored node keeps
  // its value.
  if (value.alias) {
    edit.begin = edit.end = value.offset;
    if (edit.begin >= document.size() || document[edit.begin] != '*') return Fail(notFound("an alias"));
    while (edit.end < document.size() && !isBlank(document[edit.end]) && !isBreak(document[edit.end]) &&
           !(context == Context::kFlow && isFlowIndicator(document[edit.end]))) {
      ++edit.end;
    }
    return edit;
  }
  if (value.kind == Node::Kind::kScalar) {
    ORVO_ASSIGN_OR_RETURN(Span span, scalarSpan(document, value, indent));
    edit.begin = span.begin;
    edit.end = span.end;
    edit.text = TextScalar(text, span.style, context);
    // An empty scalar may directly follow its tag. In "k: !!str" the new text needs a blank before
    // it, or it would become part of the tag.
    if (edit.begin == edit.end && edit.begin > 0 && !isBlank(document[edit.begin - 1])) {
      edit.text.insert(0, 1, ' ');
    }
    return edit;
  }
  if (value.kind != Node::Kind::kNull) {
    return Failf("cannot replace {} in place", KindName(value));
  }

  // No value, or one spelled as null: it stands after the key's colon.
  ORVO_ASSIGN_OR_RETURN(Span keySpan, scalarSpan(document, key, indent));
  std::size_t colon = skipBlanks(document, keySpan.end);
  if (colon >= document.size() || document[colon] != ':') {
    // A flow mapping's key may stand alone ("{a, b: c}").
    if (!mapping.flow) return Fail(notFound("a key's colon"));
    // Turns "{a, b: c}" into "{a: text, b: c}".
    edit.begin = edit.end = keySpan.end;
    edit.text = ": " + edit.text;
    return edit;
  }
  std::size_t pos = skipProperties(document, skipBlanks(document, colon + 1));
  if (std::size_t length = nullWordAt(document, pos); length > 0) {
    edit.begin = pos;
    edit.end = pos + length;
    return edit;
  }
  // Inserting right at the colon leaves the rest of the line behind the new value: "k: # note"
  // becomes "k: text # note".
  edit.begin = edit.end = colon + 1;
  edit.text.insert(0, 1, ' ');
  return edit;
}

Result<TextEdit> AddEntry(std::string_view document, const Node& mapping, std::string_view key,
                          std::string_view text) {
  const Context context = mapping.flow ? Context::kFlow : Context::kBlock;
  // The key goes through the same quoting rules as the value, so a key such as "yes" is written in
  // quotes and stays a text.
  std::string entry =
      TextScalar(key, ScalarStyle::kPlain, context) + ": " + TextScalar(text, ScalarStyle::kPlain, context);
  TextEdit edit;
  if (mapping.flow) {
    std::size_t brace = skipProperties(document, mapping.offset);
    if (brace >= document.size() || document[brace] != '{') return Fail(notFound("a flow mapping"));
    if (mapping.children.empty()) {
      // "{}" becomes "{key: text}" with no comma; with entries present, the new one goes before
      // the first key and brings the comma along.
      edit.begin = edit.end = brace + 1;
      edit.text = std::move(entry);
    } else {
      edit.begin = edit.end = mapping.children.front()->offset;
      edit.text = entry + ", ";
    }
    return edit;
  }
  // An empty block mapping has no first key to take the position and indentation from.
  if (mapping.children.empty()) return Fail(notFound("a block mapping"));
  // The new entry goes on a line of its own above the first one, with the
  // same indentation and line end.
  std::size_t first = mapping.children.front()->offset;
  std::size_t line = lineStart(document, first);
  // Only spaces may stand before the first key. In "- a: 1" the dash shares its line, and a line
  // inserted above would fall outside the list item, so this layout is refused.
  if (line + indentation(document, line) != first) return Fail(notFound("a block mapping's first key"));
  std::size_t endOfLine = lineEnd(document, first);
  // A last line without a line break gets "\n", which then separates the new entry from it.
  std::string_view eol = document.substr(endOfLine, 2).starts_with("\r\n") ? "\r\n" : "\n";
  edit.begin = edit.end = line;
  edit.text = std::string(first - line, ' ') + entry + std::string(eol);
  return edit;
}

Result<TextEdit> OverrideInAlias(std::string_view document, const Node& alias, std::string_view key,
                                 std::string_view text) {
  TextEdit edit;
  edit.begin = edit.end = alias.offset;
  if (!alias.alias || edit.begin >= document.size() || document[edit.begin] != '*')
    return Fail(notFound("an alias"));
  while (edit.end < document.size() && !isBlank(document[edit.end]) && !isBreak(document[edit.end]) &&
         !isFlowIndicator(document[edit.end])) {
    ++edit.end;
  }
  // The doubled braces are fmt's escape for single ones. "*base" becomes "{<<: *base, key: text}",
  // and the key and text are quoted by flow rules, so a comma in them cannot split the entry.
  edit.text = fmt::format("{{<<: {}, {}: {}}}", document.substr(edit.begin, edit.end - edit.begin),
                          TextScalar(key, ScalarStyle::kPlain, Context::kFlow),
                          TextScalar(text, ScalarStyle::kPlain, Context::kFlow));
  return edit;
}

// Tags are compared as well, so a plain scalar that became a quoted one counts as a difference.
bool SameTree(const Node& a, const Node& b, const Node* changed) {
  if (a.kind != b.kind || a.tag != b.tag || a.value != b.value) return false;
  if (b.kind != Node::Kind::kMapping) {
    if (a.children.size() != b.children.size()) return false;
    for (std::size_t i = 0; i < b.children.size(); ++i) {
      if (!SameTree(*a.children[i], *b.children[i], changed)) return false;
    }
    return true;
  }
  // `i` walks the entries of `a` and `j` those of `b`. With {x: 1} against {k: 2, x: 1} and the 2
  // as `changed`, "k" is not found in `a`, so `i` waits at "x" until `j` reaches it.
  std::size_t i = 0;
  for (std::size_t j = 0; j + 1 < b.children.size(); j += 2) {
    const Node& key = *b.children[j];
    const Node& value = *b.children[j + 1];
    const bool inA = i + 1 < a.children.size() && SameTree(*a.children[i], key, changed);
    // Compared by address, not content. Aliases share their children, so a changed value inside an
    // anchored mapping is passed over at each alias as well.
    if (&value == changed) {
      if (inA) i += 2;
      continue;
    }
    if (!inA || !SameTree(*a.children[i + 1], value, changed)) return false;
    i += 2;
  }
  // Entries of `a` left over have no counterpart in `b`, so the trees differ.
  return i == a.children.size();
}

}  // namespace orvo::yaml
