/*
 * Reads YAML text into a tree and writes it back in one fixed form: block style, sorted keys, and
 * quotes where a text needs escapes or could be taken for another type. RoundTrip joins the reader
 * and the writer for the table of cases; the other tests look at a refused key, the empty document
 * and the quoting check by themselves.
 */
#include "version/yaml_document.h"

#include <gtest/gtest.h>

namespace orvo::version {
namespace {

std::string RoundTrip(std::string_view text) {
  // A failed parse is recorded without ending the test and yields an empty text, so the remaining
  // cases still run.
  auto doc = ParseYAML(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  return doc ? EmitYAML(*doc) : "";
}

TEST(YamlDocumentTest, WritesSortedBlockStyleWithFourSpaces) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // Quotes follow the meaning, not the input: 'plain' comes back bare, while '12' comes back as
  // "12" because bare it would be a number. An explicit !!float already settles the type, so its
  // "2" loses the quotes. An alias is written out as a full copy of its anchor's value.
  const Case cases[] = {
      {"nested mappings sorted at every level",
       "zeta: 1\nalpha:\n  y: 2\n  b:\n    c: d\n",
       "alpha:\n    b:\n        c: d\n    y: 2\nzeta: 1\n"},
      {"sequences under keys, of mappings and of sequences",
       "list:\n- a\n- k2: v\n  k1: [x, y]\n- [1, 2]\n",
       "list:\n    - a\n    - k1:\n          - x\n          - y\n      k2: v\n    - - 1\n      - 2\n"},
      {"empty collections and nulls",
       "a: {}\nb: []\nc:\nd: ~\n",
       "a: {}\nb: []\nc: null\nd: null\n"},
      {"comments, flow style and anchors are gone",
       "# head\nbase: &b {x: 1} # tail\ncopy: *b\n",
       "base:\n    x: 1\ncopy:\n    x: 1\n"},
      {"plain scalars keep their text",
       "a: yes\nb: 0x10\nc: 1e3\nd: 140.0.7339.80\ne: -5\nf: hello world\n",
       "a: yes\nb: 0x10\nc: 1e3\nd: 140.0.7339.80\ne: -5\nf: hello world\n"},
      {"quoted texts stay texts",
       "a: \"true\"\nb: '12'\nc: \"\"\nd: 'plain'\ne: \"1.5\"\nf: !!str 7\ng: \"null\"\n",
       "a: \"true\"\nb: \"12\"\nc: \"\"\nd: plain\ne: \"1.5\"\nf: \"7\"\ng: \"null\"\n"},
      {"texts that need escapes",
       "a: \"x: y\"\nb: \"#c\"\nc: \"line\\nnext\"\nd: \" pad\"\ne: \"- x\"\nf: \"q\\\"b\\\\\"\n",
       "a: \"x: y\"\nb: \"#c\"\nc: \"line\\nnext\"\nd: \" pad\"\ne: \"- x\"\nf: q\"b\\\n"},
      {"block scalars",
       "a: |\n  one\n  two\nb: >-\n  folded\n  text\n",
       "a: \"one\\ntwo\\n\"\nb: folded text\n"},
      {"type tags that change the reading stay, other tags go",
       "a: !!float 1\nb: !!int 0x10\nc: !custom 5\nd: !!str12\ne: !!binary abc\nf: !!float \"2\"\n",
       "a: !!float 1\nb: !!int 0x10\nc: 5\nd: null\ne: abc\nf: !!float 2\n"},
      {"an empty tagged key is the text, apart from the null key",
       "!tag : 1\n: 2\n",
       "\"\": 1\nnull: 2\n"},
      {"quoted keys that look like other types",
       "\"on\": 1\n'2': b\nplain: c\n",
       "\"2\": b\n\"on\": 1\nplain: c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string written = RoundTrip(c.input);
    EXPECT_EQ(written, c.output);
    // Written text is a fixed point: reading and writing it again changes
    // nothing, so every value read back as it was written.
    EXPECT_EQ(RoundTrip(written), written);
  }
}

// Malformed text, duplicate keys and alias bombs are the reader's to refuse
// (and its tests'); what is left here is what the writer could not write.
TEST(YamlDocumentTest, RefusesCollectionsAsKeys) {
  // The question mark form lets a list stand as a key. The line in the error counts from 1 and is
  // that of the key, not of its value.
  auto doc = ParseYAML("a: 1\n? [a, b]\n: c\n");
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().message(), "yaml: line 2: a collection cannot be a mapping key");
}

TEST(YamlDocumentTest, EmptyDocumentIsNull) {
  // Parsing succeeds here, so a caller has to look at the kind before using the result as a
  // mapping.
  for (const char* text : {"", "# only a comment\n"}) {
    auto doc = ParseYAML(text);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    EXPECT_EQ(doc->kind, YamlNode::Kind::kNull);
  }
}

TEST(YamlDocumentTest, TextsThatCouldReadAsOtherTypes) {
  // Forms that only some YAML readers take for a boolean or a number count as well, such as y,
  // 0o17 and the base 60 190:20:30.
  for (const char* text : {"", "~", "null", "NULL", "true", "False", "yes", "No", "on", "OFF", "y", "N", "0",
                           "-12", "+7", "1_000", "0x1F", "0o17", "0b101", "1.5", ".5", "1e3", "-1.5E-3",
                           "190:20:30", ".inf", "-.Inf", ".NaN", "inf", "nan", "0x1p3"}) {
    EXPECT_TRUE(MayReadAsNonString(text)) << text;
  }
  // Near misses: 0x lacks digits, 1e lacks an exponent, 1.2.3 has a second dot, and truely runs on
  // past the word.
  for (const char* text : {"140.0.7339.80", "1.2.3", "v1", "hello", "0x", "1e", "truely", "o", "1-2"}) {
    EXPECT_FALSE(MayReadAsNonString(text)) << text;
  }
}

}  // namespace
}  // namespace orvo::version
