/*
 * Checks when a text needs quotes and how TextScalar writes it, then parses the written scalar
 * again to see that the same text comes back. The style asked for is a wish that gives way when
 * the text or the context does not allow it.
 */
#include "yaml/scalar.h"

#include <gtest/gtest.h>

#include "yaml/document.h"

namespace orvo::yaml {
namespace {

TEST(YamlScalarTest, TextsThatCouldReadAsOtherTypes) {
  for (const char* text :
       {"",   "~",   "null",    "NULL",      "true", "False", "yes",  "No",   "on",    "OFF",
        "y",  "N",   "0",       "-12",       "+7",   "1_000", "0x1F", "0o17", "0b101", "1.5",
        ".5", "1e3", "-1.5E-3", "190:20:30", ".inf", "-.Inf", ".NaN", "inf",  "nan",   "0x1p3"}) {
    EXPECT_TRUE(MayReadAsNonString(text)) << text;
  }
  for (const char* text : {"140.0.7339.80", "1.2.3", "v1", "hello", "0x", "1e", "truely", "o", "1-2"}) {
    EXPECT_FALSE(MayReadAsNonString(text)) << text;
  }
}

// Whatever style is asked for, the written scalar reads back as the text.
TEST(YamlScalarTest, TextScalarReadsBackAsTheText) {
  struct Case {
    std::string text;
    ScalarStyle style;
    Context context;
    std::string written;
  };
  // A comma may stay bare in block context but would split a flow list. A line break turns single
  // quotes into double ones, where it can be written as an escape.
  const Case cases[] = {
      {"140.0.7339.80", ScalarStyle::kPlain, Context::kBlock, "140.0.7339.80"},
      {"yes", ScalarStyle::kPlain, Context::kBlock, "\"yes\""},
      {"a: b", ScalarStyle::kPlain, Context::kBlock, "\"a: b\""},
      {"a,b", ScalarStyle::kPlain, Context::kBlock, "a,b"},
      {"a,b", ScalarStyle::kPlain, Context::kFlow, "\"a,b\""},
      {"it's", ScalarStyle::kSingleQuoted, Context::kBlock, "'it''s'"},
      {"two\nlines", ScalarStyle::kSingleQuoted, Context::kBlock, "\"two\\nlines\""},
      {"q\"b\\", ScalarStyle::kDoubleQuoted, Context::kFlow, "\"q\\\"b\\\\\""},
  };
  for (const Case& c : cases) {
    std::string written = TextScalar(c.text, c.style, c.context);
    EXPECT_EQ(written, c.written) << c.text;
    auto doc = ParseDocument(c.context == Context::kFlow ? "[" + written + "]" : "k: " + written);
    ASSERT_TRUE(doc) << doc.error().message();
    // The last child fits both shapes: the only item of the list, or the value that follows the
    // key k.
    const Node& value = *(*doc)->children.back();
    EXPECT_EQ(value.value, c.text);
    // The tag ! keeps a scalar from being typed by its looks; without it, the bare text must
    // resolve to text.
    EXPECT_TRUE(value.tag == "!" || ResolvePlain(value.value).kind == PlainValue::Kind::kText) << written;
  }
}

}  // namespace
}  // namespace orvo::yaml
