/*
 * Splits XML text into tokens that follow one another without gaps, and converts between escaped
 * and plain text. XmlScanner::Next moves pos_ forward by one token per call and stops for good
 * once failed_ is set. FindAttribute then searches the attribute range that Next stored in a tag
 * token, so it needs the same text the scanner was given. It returns offsets of the raw value and
 * its quote, which lets a caller decode the value or replace it in place.
 */
#include "rebrand/xml_scan.h"

#include <cstdint>
#include <cstring>

namespace orvo::rebrand {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Wider than the XML name rules: anything that is not a delimiter or a space counts, including
// colons and the bytes of non-ASCII characters.
bool isNameChar(char c) {
  return c != '>' && c != '/' && c != '=' && !isSpace(c) && c != '<' && c != '"' && c != '\'';
}

// UTF-8 bytes of code point `cp`.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    // For 0x2019 the three bytes are 0xe0 | 2, 0x80 | 0 and 0x80 | 0x19, that is e2 80 99.
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// The code point of a character reference body ("#65", "#x41"), if valid.
std::optional<std::uint32_t> charRef(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  bool hex = body[1] == 'x';
  std::string_view digits = body.substr(hex ? 2 : 1);
  // At most eight digits, so the sum below cannot overflow 32 bits even in hexadecimal.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  // Zero, values past the end of Unicode and the surrogate range are no characters, so DecodeXml
  // leaves such references as written.
  if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return std::nullopt;
  return value;
}

}  // namespace

bool XmlScanner::Next(XmlToken& token) {
  // False means either the end of the text or a failure; failed_ tells which.
  if (failed_ || pos_ >= text_.size()) return false;
  token = XmlToken{};
  token.begin = pos_;
  if (text_[pos_] != '<') {
    const void* lt = std::memchr(text_.data() + pos_, '<', text_.size() - pos_);
    pos_ = lt ? static_cast<size_t>(static_cast<const char*>(lt) - text_.data()) : text_.size();
    token.kind = XmlToken::Kind::kText;
    token.end = pos_;
    return true;
  }
  std::string_view rest = text_.substr(pos_);
  auto finish = [&](std::string_view closer, XmlToken::Kind kind, size_t from) {
    // The search starts after the opener, so its own characters cannot serve as the closer:
    // "<!-->" is an unfinished comment, not a complete one.
    size_t at = text_.find(closer, pos_ + from);
    if (at == std::string_view::npos) {
      failed_ = true;
      return false;
    }
    pos_ = at + closer.size();
    token.kind = kind;
    token.end = pos_;
    return true;
  };
  if (rest.starts_with("<!--")) return finish("-->", XmlToken::Kind::kComment, 4);
  if (rest.starts_with("<![CDATA[")) return finish("]]>", XmlToken::Kind::kCData, 9);
  if (rest.starts_with("<?")) return finish("?>", XmlToken::Kind::kOther, 2);
  // Must come last of the four, because comments and CDATA sections also begin with "<!".
  if (rest.starts_with("<!")) return finish(">", XmlToken::Kind::kOther, 2);

  bool closing = rest.size() > 1 && rest[1] == '/';
  size_t i = pos_ + (closing ? 2 : 1);
  size_t nameBegin = i;
  while (i < text_.size() && isNameChar(text_[i])) ++i;
  // No name after the "<", as in "<>" or "< a", fails the scan.
  if (i == nameBegin) {
    failed_ = true;
    return false;
  }
  token.name = text_.substr(nameBegin, i - nameBegin);
  token.attrsBegin = i;
  // Up to the ">" outside quotes.
  char quote = 0;
  for (; i < text_.size(); ++i) {
    char c = text_[i];
    // Inside a value only the quote that opened it has a meaning, so a ">" or the other quote
    // there does not end anything.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>' || c == '<') {
      break;  // the end, or a "<", which a tag never holds outside a value
    }
  }
  if (i >= text_.size() || text_[i] != '>') {
    failed_ = true;
    return false;
  }
  // The slash is left out of the attribute range. In "<a/>" the range begins at 2, the ">" is at
  // 3, and attrsEnd becomes 2. A slash inside a quoted value is not mistaken for it, as the
  // closing quote comes after.
  bool empty = !closing && i > token.attrsBegin && text_[i - 1] == '/';
  token.attrsEnd = empty ? i - 1 : i;
  token.kind = closing ? XmlToken::Kind::kEnd : empty ? XmlToken::Kind::kEmpty : XmlToken::Kind::kStart;
  pos_ = i + 1;
  token.end = pos_;
  return true;
}

std::optional<XmlAttribute> FindAttribute(std::string_view text, const XmlToken& tag, std::string_view name) {
  size_t i = tag.attrsBegin;
  const size_t end = tag.attrsEnd;
  while (i < end) {
    while (i < end && isSpace(text[i])) ++i;
    size_t nameBegin = i;
    while (i < end && isNameChar(text[i])) ++i;
    std::string_view attrName = text.substr(nameBegin, i - nameBegin);
    while (i < end && isSpace(text[i])) ++i;
    if (i >= end || text[i] != '=') {
      // Without this step a character that is neither a name, a space nor "=", such as a lone
      // quote, would keep the loop in place forever.
      if (i == nameBegin) ++i;  // a stray character: step over it
      continue;
    }
    ++i;
    while (i < end && isSpace(text[i])) ++i;
    // An unquoted value is not returned; the next round reads it as a name without "=" and passes
    // over it.
    if (i >= end || (text[i] != '"' && text[i] != '\'')) continue;
    char quote = text[i++];
    size_t valueBegin = i;
    while (i < end && text[i] != quote) ++i;
    if (i >= end) return std::nullopt;
    // Compared only after the whole value has been passed, so text inside another attribute's
    // value is never taken for a name. With duplicates the first one wins.
    if (attrName == name) return XmlAttribute{valueBegin, i, quote};
    ++i;
  }
  return std::nullopt;
}

std::string DecodeXml(std::string_view raw) {
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    if (raw[i] != '&') {
      out += raw[i++];
      continue;
    }
    size_t semi = raw.find(';', i + 1);
    // A "&" without a ";" close by is kept as it stands. The limit leaves room for the longest
    // reference charRef accepts, "#x" and eight digits, where the distance is 11.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += raw[i++];
      continue;
    }
    std::string_view body = raw.substr(i + 1, semi - i - 1);
    if (body == "amp") {
      out += '&';
    } else if (body == "lt") {
      out += '<';
    } else if (body == "gt") {
      out += '>';
    } else if (body == "quot") {
      out += '"';
    } else if (body == "apos") {
      out += '\'';
    } else if (auto cp = charRef(body)) {
      appendUtf8(out, *cp);
    } else {
      // An unknown reference keeps its "&" and the rest is copied by the following rounds.
      out += raw[i++];
      continue;
    }
    // Decoded characters are not read again, so "&amp;lt;" becomes "&lt;" and not "<".
    i = semi + 1;
  }
  return out;
}

// Expects plain text: the "&" of an existing reference is escaped too, turning "&amp;" into
// "&amp;amp;". Only the quote given is escaped, so with quote 0 both kinds stay as they are, and
// in a double-quoted value an apostrophe does.
std::string EscapeXml(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        if (quote != 0 && c == quote) {
          out += c == '"' ? "&quot;" : "&apos;";
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace orvo::rebrand
