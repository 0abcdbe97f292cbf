// The args.gn writer over arbitrary GN argument maps: whatever the names
// and values, the file either is refused before writing (a name GN cannot
// have) or reads back, with our GN reader, as exactly one assignment per
// argument, in order, each value what was asked for.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "build/args_file.h"
#include "fuzz_check.h"
#include "gn_reader.h"

namespace {

using orvo::config::GNArgMap;
using orvo::config::GNValue;
using orvo::fuzz::GNAssignment;

GNValue MakeValue(FuzzedDataProvider& in, int depth) {
  GNValue value;
  int kind = in.ConsumeIntegralInRange(0, depth > 2 ? 4 : 6);
  switch (kind) {
    case 0: break;
    case 1:
      value.kind = GNValue::Kind::kBool;
      value.boolean = in.ConsumeBool();
      break;
    case 2:
      value.kind = GNValue::Kind::kInt;
      value.integer = in.ConsumeIntegral<std::int64_t>();
      break;
    case 3:
      value.kind = GNValue::Kind::kFloat;
      value.number = in.ConsumeFloatingPoint<double>();
      break;
    case 4:
      value.kind = GNValue::Kind::kString;
      value.text = in.ConsumeRandomLengthString(64);
      break;
    case 5: {
      value.kind = GNValue::Kind::kList;
      int count = in.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < count; ++i) value.list.push_back(MakeValue(in, depth + 1));
      break;
    }
    default: {
      value.kind = GNValue::Kind::kMap;
      int count = in.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < count; ++i) value.map[in.ConsumeRandomLengthString(8)] = MakeValue(in, depth + 1);
      break;
    }
  }
  return value;
}

}  // namespace

// Whether `value` holds something GN has no literal for: no value, a
// fraction, or a mapping member whose name is no GN identifier.
static bool HasNoGNLiteral(const GNValue& value) {
  switch (value.kind) {
    case GNValue::Kind::kNull:
    case GNValue::Kind::kFloat: return true;
    case GNValue::Kind::kList:
      for (const GNValue& item : value.list) {
        if (HasNoGNLiteral(item)) return true;
      }
      return false;
    case GNValue::Kind::kMap:
      for (const auto& [key, member] : value.map) {
        if (!orvo::fuzz::gn_detail::IsIdentifier(key) || HasNoGNLiteral(member)) return true;
      }
      return false;
    default: return false;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  GNArgMap args;
  int count = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    std::string key = in.ConsumeRandomLengthString(24);
    args[key] = MakeValue(in, 0);
  }

  auto names = orvo::build::CheckGNArgNames(args);
  if (!names) {
    FUZZ_CHECK(orvo::fuzz::IsOneLine(names.error().message()), "a refusal is one line");
    bool some_bad = false;
    for (const auto& [key, value] : args) some_bad |= !orvo::fuzz::gn_detail::IsIdentifier(key);
    FUZZ_CHECK(some_bad, "only a name GN cannot read is refused");
    return 0;
  }

  orvo::build::GNArgsHeader header;
  header.generated_at = "2024-05-01T13:04:05+02:00";
  auto formatted = orvo::build::FormatGNArgs(args, header);
  if (!formatted) {
    // GN has no null and no fractions, and a scope's members need GN names:
    // only values holding one of those are refused, in one line.
    FUZZ_CHECK(orvo::fuzz::IsOneLine(formatted.error().message()), "a refusal is one line");
    bool unwritable = false;
    for (const auto& [key, value] : args) unwritable |= HasNoGNLiteral(value);
    FUZZ_CHECK(unwritable, "only a value GN cannot read is refused");
    return 0;
  }
  const std::string& file = *formatted;
  orvo::fuzz::GNReadResult read = orvo::fuzz::ReadGNArgsFile(file);
  if (!read.error.empty()) {
    std::fprintf(stderr, "args.gn does not read: %s\n%s\n", read.error.c_str(), file.c_str());
  }
  FUZZ_CHECK(read.error.empty(), "args.gn reads as GN assignments");
  FUZZ_CHECK(read.comments.size() == 3, "three header comments");
  FUZZ_CHECK(read.assignments.size() == args.size(), "one assignment per argument");

  std::size_t i = 0;
  for (const auto& [key, value] : args) {
    const GNAssignment& got = read.assignments[i++];
    FUZZ_CHECK(got.name == key, "names in order");
    switch (value.kind) {
      case GNValue::Kind::kString:
        FUZZ_CHECK(got.kind == GNAssignment::Kind::kString, "a text is a GN string");
        FUZZ_CHECK(got.decoded == value.text, "a string reads back as the text");
        break;
      case GNValue::Kind::kBool:
        FUZZ_CHECK(got.kind == GNAssignment::Kind::kBoolean, "a boolean is a GN boolean");
        FUZZ_CHECK((got.raw == "true") == value.boolean, "the boolean's value");
        break;
      case GNValue::Kind::kInt:
        FUZZ_CHECK(got.kind == GNAssignment::Kind::kInteger, "an integer is a GN integer");
        FUZZ_CHECK(got.raw == std::to_string(value.integer), "the integer's value");
        break;
      case GNValue::Kind::kList:
        FUZZ_CHECK(got.raw.front() == '[' && got.raw.back() == ']', "a list is a GN list");
        break;
      case GNValue::Kind::kMap:
        FUZZ_CHECK(got.raw.front() == '{' && got.raw.back() == '}', "a mapping is a GN scope");
        break;
      default: FUZZ_CHECK(false, "null and fractions are refused, never written"); break;
    }
  }
  return 0;
}
