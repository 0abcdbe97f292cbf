#include "version/yaml_document.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "base/strings.h"
#include "config/yaml_document.h"

namespace orvo::version {

namespace {

constexpr int kIndent = 4;
constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

// The shared nodes of the parsed tree (an alias points at its anchor's
// node) become copies, so that changing a value changes one place only.
// The reader has already bounded the depth and the expanded size.
Result<YamlNode> Convert(const config::yaml::Node& node) {
  using Kind = config::yaml::Node::Kind;
  YamlNode out;
  switch (node.kind) {
    case Kind::kNull:
      return out;
    case Kind::kScalar:
      out.kind = YamlNode::Kind::kScalar;
      out.scalar = node.value;
      // "!" is what quoted and block scalars carry.
      out.is_text = node.tag == "!" || node.tag == std::string(kCoreTag) + "str";
      if (out.is_text) return out;
      // An empty scalar only has a node of its own because of a tag; read
      // as plain it is no value, and so it is written.
      if (out.scalar.empty()) return YamlNode();
      if (std::string_view(node.tag).starts_with(kCoreTag)) {
        std::string type = node.tag.substr(kCoreTag.size());
        if (type == "float" || type == "int" || type == "bool" || type == "null") out.type_tag = type;
      }
      return out;
    case Kind::kSequence:
      out.kind = YamlNode::Kind::kSequence;
      for (const auto& child : node.children) {
        ORVO_ASSIGN_OR_RETURN(YamlNode item, Convert(*child));
        out.items.push_back(std::move(item));
      }
      return out;
    case Kind::kMapping:
      break;
  }
  out.kind = YamlNode::Kind::kMapping;
  for (size_t i = 0; i + 1 < node.children.size(); i += 2) {
    const config::yaml::Node& key = *node.children[i];
    if (key.kind == Kind::kSequence || key.kind == Kind::kMapping) {
      return Failf("yaml: line {}: a collection cannot be a mapping key", key.line);
    }
    ORVO_ASSIGN_OR_RETURN(YamlNode key_node, Convert(key));
    // A key read as written: an empty tagged one is the text "", which the
    // configuration's reader tells apart from a null key.
    if (key.kind == Kind::kScalar && key_node.kind == YamlNode::Kind::kNull) key_node = YamlNode::Text("");
    ORVO_ASSIGN_OR_RETURN(YamlNode value, Convert(*node.children[i + 1]));
    out.entries.push_back(YamlEntry{std::move(key_node), std::move(value)});
  }
  return out;
}

// Whether `text` can stand as a plain scalar in block context, as a value
// after ": " or "- " and as a key before ":", and read back unchanged.
bool PlainSafe(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t') return false;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  static constexpr std::string_view kNeverFirst = ",[]{}#&*!|>'\"%@`";
  if (kNeverFirst.find(text.front()) != std::string_view::npos) return false;
  if (text.front() == '-' || text.front() == '?' || text.front() == ':') {
    if (text.size() == 1 || text[1] == ' ') return false;
  }
  // Document markers at the start of a line.
  if (text.starts_with("---") || text.starts_with("...")) return false;
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
  if (text.back() == ':') return false;
  return true;
}

bool FullyParses(std::string_view text, bool floating) {
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  if (floating) {
    (void)std::strtod(copy.c_str(), &end);
  } else {
    (void)std::strtoll(copy.c_str(), &end, 0);
  }
  return end != copy.c_str() && *end == '\0';
}

bool IsBlock(const YamlNode& node) {
  return (node.kind == YamlNode::Kind::kMapping && !node.entries.empty()) ||
         (node.kind == YamlNode::Kind::kSequence && !node.items.empty());
}

// Scalars, null and empty collections: what fits on one line.
std::string Inline(const YamlNode& node) {
  switch (node.kind) {
    case YamlNode::Kind::kNull:
      return "null";
    case YamlNode::Kind::kMapping:
      return "{}";
    case YamlNode::Kind::kSequence:
      return "[]";
    case YamlNode::Kind::kScalar:
      break;
  }
  const std::string& text = node.scalar;
  if (!node.type_tag.empty()) {
    return fmt::format("!!{} {}", node.type_tag, PlainSafe(text) ? text : DoubleQuoted(text));
  }
  if (!PlainSafe(text)) return DoubleQuoted(text);
  // A plain scalar means whatever a reader makes of its text, so that text
  // is kept as it was.
  if (!node.is_text || !MayReadAsNonString(text)) return text;
  return DoubleQuoted(text);
}

class Writer {
 public:
  std::string Document(const YamlNode& root) {
    if (IsBlock(root)) {
      Block(root, 0, false);
    } else {
      out_ += Inline(root);
      out_ += '\n';
    }
    return std::move(out_);
  }

 private:
  void Pad(int indent) { out_.append(static_cast<size_t>(indent), ' '); }

  void Block(const YamlNode& node, int indent, bool inline_first) {
    if (node.kind == YamlNode::Kind::kMapping) {
      Mapping(node, indent, inline_first);
    } else {
      Sequence(node, indent, inline_first);
    }
  }

  // What follows "key:" or "-": the value on the same line, or a block on
  // the following lines at `child_indent`.
  void Value(const YamlNode& value, int child_indent) {
    if (!IsBlock(value)) {
      out_ += ' ';
      out_ += Inline(value);
      out_ += '\n';
      return;
    }
    out_ += '\n';
    Block(value, child_indent, false);
  }

  void Mapping(const YamlNode& map, int indent, bool inline_first) {
    std::vector<const YamlEntry*> sorted;
    sorted.reserve(map.entries.size());
    for (const YamlEntry& entry : map.entries) sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const YamlEntry* a, const YamlEntry* b) {
      return a->key.scalar < b->key.scalar;
    });
    bool first = true;
    for (const YamlEntry* entry : sorted) {
      if (!(first && inline_first)) Pad(indent);
      first = false;
      out_ += Inline(entry->key);
      out_ += ':';
      Value(entry->value, indent + kIndent);
    }
  }

  void Sequence(const YamlNode& seq, int indent, bool inline_first) {
    bool first = true;
    for (const YamlNode& item : seq.items) {
      if (!(first && inline_first)) Pad(indent);
      first = false;
      out_ += '-';
      if (!IsBlock(item)) {
        Value(item, 0);
        continue;
      }
      // A collection starts on the dash's line; its further lines line up
      // with its first.
      out_ += ' ';
      Block(item, indent + 2, true);
    }
  }

  std::string out_;
};

}  // namespace

YamlNode YamlNode::Text(std::string text) {
  YamlNode node;
  node.kind = Kind::kScalar;
  node.scalar = std::move(text);
  node.is_text = true;
  return node;
}

YamlNode* YamlNode::Find(std::string_view key) {
  for (YamlEntry& entry : entries) {
    if (entry.key.kind == Kind::kScalar && entry.key.scalar == key) return &entry.value;
  }
  return nullptr;
}

Result<YamlNode> ParseYAML(std::string_view text) {
  ORVO_ASSIGN_OR_RETURN(config::yaml::NodePtr root, config::yaml::ParseDocument(text));
  if (!root) return YamlNode();
  return Convert(*root);
}

std::string EmitYAML(const YamlNode& root) { return Writer().Document(root); }

bool MayReadAsNonString(std::string_view text) {
  if (text.empty()) return true;
  static const std::set<std::string> kWords = {"~",  "null", "true", "false", "yes",
                                               "no", "on",   "off",  "y",     "n"};
  if (kWords.contains(base::ToLower(text))) return true;
  // Numbers in the spellings of YAML 1.1 and 1.2 (underscores, base
  // prefixes, sexagesimal, infinities), and whatever the C library reads
  // as a number.
  static const std::regex kNumber(
      "[-+]?("
      "[0-9][0-9_]*"
      "|0x[0-9a-f_]+|0o[0-7_]+|0b[01_]+"
      "|[0-9][0-9_]*(:[0-5]?[0-9])+(\\.[0-9_]*)?"
      "|(\\.[0-9_]+|[0-9][0-9_]*(\\.[0-9_]*)?)(e[-+]?[0-9]+)?"
      "|\\.?(inf|infinity|nan)"
      ")",
      std::regex::icase);
  std::string copy(text);
  if (std::regex_match(copy, kNumber)) return true;
  return FullyParses(text, false) || FullyParses(text, true);
}

std::string DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\x{:02x}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace orvo::version
