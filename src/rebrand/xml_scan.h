#pragma once

// A scanner over the XML of grit's files (.grd, .grdp, .xtb) that keeps
// every byte's position. Rebranding edits text where it stands and leaves
// everything else (comments, entities, attribute quoting, self-closing
// tags, line ends) byte for byte, so nothing here builds a tree or writes
// XML back: the scanner hands out tokens with their offsets and the caller
// replaces byte ranges.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvo::rebrand {

struct XmlToken {
  enum class Kind {
    kText,     // character data between markup
    kStart,    // <name ...>
    kEnd,      // </name>
    kEmpty,    // <name ... />
    kComment,  // <!-- ... -->
    kCData,    // <![CDATA[ ... ]]>
    kOther,    // <?...?>, <!DOCTYPE ...>
  };
  Kind kind = Kind::kText;
  size_t begin = 0;       // first byte of the token
  size_t end = 0;         // one past its last byte
  std::string_view name;  // tags: the element's name
  size_t attrsBegin = 0;  // tags: the attribute text, after the name
  size_t attrsEnd = 0;    //       and before ">" or "/>"
};

// An attribute's value as written: its raw bytes (entities not decoded)
// at [begin, end) and the quote around it.
struct XmlAttribute {
  size_t begin = 0;
  size_t end = 0;
  char quote = '"';
};

class XmlScanner {
 public:
  explicit XmlScanner(std::string_view text) : text_(text) {}

  // The next token; false at the end and on markup that is not
  // well-formed (an unterminated tag or comment), which Failed() tells.
  bool Next(XmlToken& token);
  bool Failed() const { return failed_; }
  // Where the scan stands: the first byte not yet handed out.
  size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// The attribute `name` of a tag token of `text`, if present.
std::optional<XmlAttribute> FindAttribute(std::string_view text, const XmlToken& tag, std::string_view name);

// The raw bytes of an attribute.
inline std::string_view AttributeText(std::string_view text, const XmlAttribute& a) {
  return text.substr(a.begin, a.end - a.begin);
}

// `raw` with the five predefined entities and character references
// decoded; anything else that starts with "&" stays as it is.
std::string DecodeXml(std::string_view raw);

// `text` escaped for character data ("&", "<", ">"), and in an attribute
// quoted with `quote` also that quote.
std::string EscapeXml(std::string_view text, char quote = 0);

}  // namespace orvo::rebrand
