#include "yaml/document.h"

#include <exception>
#include <span>
#include <spanstream>
#include <unordered_map>
#include <utility>

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include "base/strings.h"

namespace orvo::yaml {
namespace {

// Thrown from inside the event callbacks; yaml-cpp lets it pass through.
struct DocumentError {
  std::string message;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

int lineOf(const YAML::Mark& mark) { return mark.is_null() ? 0 : mark.line + 1; }

// yaml-cpp puts the offending character into some messages as it is; a
// line break there would split the one error line the tool prints.
std::string atLine(int line, std::string_view reason) {
  if (line <= 0) return fmt::format("yaml: {}", base::OneLine(reason));
  return fmt::format("yaml: line {}: {}", line, base::OneLine(reason));
}

[[noreturn]] void refuse(const YAML::Mark& mark, std::string_view reason) {
  throw DocumentError{atLine(lineOf(mark), reason)};
}

class TreeBuilder final : public YAML::EventHandler {
 public:
  // yaml-cpp counts positions from after a byte order mark.
  explicit TreeBuilder(std::size_t base) : base_(base) {}

  NodePtr root() const { return root_; }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    auto node = std::make_shared<Node>();
    node->line = lineOf(mark);
    node->offset = OffsetOf(mark);
    CountNew(1);
    Add(std::move(node), 1, anchor, mark);
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    // yaml-cpp passes bytes that are no UTF-8 through as they are; a YAML
    // document is Unicode text, and such bytes are never meant.
    if (!base::ValidUTF8(value)) refuse(mark, "invalid UTF-8 in a scalar");
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::kScalar;
    node->tag = tag;
    node->value = value;
    node->line = lineOf(mark);
    node->offset = OffsetOf(mark);
    CountNew(1);
    Add(std::move(node), 1, anchor, mark);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    if (anchor >= anchors_.size() || !anchors_[anchor].node) {
      // yaml-cpp knows the anchor from the moment its node opens, so an
      // alias inside that node would make the tree a cycle.
      refuse(mark, "alias refers to a node that contains it");
    }
    const Anchored& target = anchors_[anchor];
    expanded_ += target.size;
    if (expanded_ - distinct_ > kMaxAliasExpansion) {
      refuse(mark, "document contains excessive aliasing");
    }
    target.node->aliased = true;
    // A copy that shares the children, so that the place can tell it holds
    // an alias; messages still name the anchored node's line.
    auto copy = std::make_shared<Node>(*target.node);
    copy->alias = true;
    copy->aliased = false;
    copy->offset = OffsetOf(mark);
    Add(std::move(copy), target.size, 0, mark);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value style) override {
    Open(Node::Kind::kSequence, mark, tag, anchor, style);
  }
  void OnSequenceEnd() override { Close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value style) override {
    Open(Node::Kind::kMapping, mark, tag, anchor, style);
  }
  void OnMapEnd() override { Close(); }

 private:
  struct Frame {
    std::shared_ptr<Node> node;
    YAML::anchor_t anchor = 0;
    YAML::Mark mark;
    std::uint64_t expanded_before = 0;
    // Scalar keys seen so far in a mapping, with the line of each.
    std::unordered_map<std::string, int> keys;
  };
  struct Anchored {
    std::shared_ptr<Node> node;
    std::uint64_t size = 0;
  };

  void CountNew(std::uint64_t n) {
    distinct_ += n;
    expanded_ += n;
  }

  std::size_t OffsetOf(const YAML::Mark& mark) const {
    return mark.is_null() ? base_ : base_ + static_cast<std::size_t>(mark.pos);
  }

  void Open(Node::Kind kind, const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
            YAML::EmitterStyle::value style) {
    if (stack_.size() >= static_cast<std::size_t>(kMaxDepth)) {
      refuse(mark, fmt::format("document nests deeper than {} levels", kMaxDepth));
    }
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->tag = tag;
    node->line = lineOf(mark);
    node->offset = OffsetOf(mark);
    node->flow = style == YAML::EmitterStyle::Flow;
    stack_.push_back(Frame{std::move(node), anchor, mark, expanded_, {}});
    CountNew(1);
  }

  void Close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    Add(std::move(frame.node), expanded_ - frame.expanded_before, frame.anchor, frame.mark);
  }

  void Add(std::shared_ptr<Node> node, std::uint64_t size, YAML::anchor_t anchor, const YAML::Mark& mark) {
    if (anchor != 0) {
      if (anchors_.size() <= anchor) anchors_.resize(anchor + 1);
      anchors_[anchor] = Anchored{node, size};
    }
    if (stack_.empty()) {
      if (!root_) root_ = std::move(node);
      return;
    }
    Frame& parent = stack_.back();
    if (parent.node->kind == Node::Kind::kMapping && parent.node->children.size() % 2 == 0) {
      CheckUniqueKey(parent, *node, mark);
    }
    parent.node->children.push_back(std::move(node));
  }

  static void CheckUniqueKey(Frame& mapping, const Node& key, const YAML::Mark& mark) {
    std::string id;
    if (key.kind == Node::Kind::kScalar) {
      id = "s" + key.value;
    } else if (key.kind == Node::Kind::kNull) {
      id = "n";
    } else {
      return;  // collections as keys are never compared
    }
    auto [it, inserted] = mapping.keys.emplace(std::move(id), lineOf(mark));
    if (!inserted) {
      refuse(mark, fmt::format("mapping key {} already defined at line {}",
                               key.kind == Node::Kind::kNull ? "null" : base::Quote(key.value), it->second));
    }
  }

  std::vector<Frame> stack_;
  std::size_t base_;
  std::vector<Anchored> anchors_;  // by yaml-cpp's anchor number
  NodePtr root_;
  std::uint64_t distinct_ = 0;  // nodes written in the text
  std::uint64_t expanded_ = 0;  // nodes once every alias is expanded
};

}  // namespace

Result<NodePtr> ParseDocument(std::string_view text) {
  try {
    std::ispanstream in(std::span<const char>(text.data(), text.size()));
    YAML::Parser parser(in);
    TreeBuilder builder(text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
    // Only the first document counts, as with any single-document reader.
    parser.HandleNextDocument(builder);
    return builder.root();
  } catch (const DocumentError& e) {
    return Fail(Error(e.message));
  } catch (const YAML::DeepRecursion& e) {
    return Fail(Error(atLine(lineOf(e.mark), "document nests too deeply")));
  } catch (const YAML::Exception& e) {
    return Fail(Error(atLine(lineOf(e.mark), e.msg)));
  } catch (const std::exception& e) {
    return Failf("yaml: {}", e.what());
  } catch (...) {
    return Failf("yaml: unreadable document");
  }
}

std::string_view KindName(const Node& node) {
  switch (node.kind) {
    case Node::Kind::kNull: return "no value";
    case Node::Kind::kScalar: return "a text";
    case Node::Kind::kSequence: return "a list";
    case Node::Kind::kMapping: return "a mapping";
  }
  return "a value";
}

}  // namespace orvo::yaml
