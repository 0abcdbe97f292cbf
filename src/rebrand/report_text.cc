/*
 * Turns the results of a rebranding or revert run into text for the user; nothing is printed here,
 * and callers get back strings or an error value. ReportLines goes once over the changed files,
 * adding a line per file while it counts, then appends the warnings and ends with one closing line
 * built from the counts. Plural supplies the counted words, and the dry-run flag switches the
 * wording and adds the old and new text of each message.
 */
#include "rebrand/report_text.h"

#include <fmt/format.h>

#include "base/strings.h"

namespace orvo::rebrand {

namespace {

// The order of the tests matters: a restored file is described as such whatever its counts, and
// only an xtb file gets as far as the translation wording. With moved = 2 and texts = 1 the result
// is "2 translations re-keyed, 1 text changed"; with moved = 0 and texts = 1 it is "1 translation
// changed".
std::string fileSummary(const FileChange& c) {
  if (c.restored) return "original put back";
  if (c.type != FileType::kXtb) return Plural(c.messages.size(), "message", "messages");
  if (c.moved == 0) return Plural(static_cast<size_t>(c.texts), "translation", "translations") + " changed";
  std::string text = Plural(static_cast<size_t>(c.moved), "translation", "translations") + " re-keyed";
  if (c.texts > 0) text += fmt::format(", {} changed", Plural(static_cast<size_t>(c.texts), "text", "texts"));
  return text;
}

// Falls back to the numeric id, so that a message without a name can still be told from the other
// one in a collision.
std::string who(const std::string& name, std::uint64_t id) {
  return name.empty() ? fmt::format("{}", id) : name;
}

}  // namespace

std::string IssueText(const LocaleIssue& i) {
  std::string where = i.lang.empty() ? i.xtb : fmt::format("{} ({})", i.xtb, i.lang);
  if (i.kind == LocaleIssue::Kind::kCollision) {
    return fmt::format("{}: {} and {} now share id {}; the translation of {} was kept", where,
                       who(i.keptName, i.keptFrom), who(i.leftName, i.leftFrom), i.id,
                       who(i.keptName, i.keptFrom));
  }
  return fmt::format("{}: translation {}{} matches no message any longer", where, i.id,
                     i.leftName.empty() ? "" : " (" + i.leftName + ")");
}

std::string Plural(size_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

std::vector<std::string> ReportLines(const Report& report, bool dryRun) {
  std::vector<std::string> lines;
  size_t rebranded = 0, restored = 0, messages = 0, moved = 0;
  for (const FileChange& c : report.changes) {
    lines.push_back(fmt::format("📝 {}: {}\n", c.path, fileSummary(c)));
    // A restored file adds nothing to the message and translation totals, because the closing line
    // gives those for rebranded files only.
    if (c.restored) {
      ++restored;
      continue;
    }
    ++rebranded;
    messages += c.messages.size();
    moved += static_cast<size_t>(c.moved);
    if (!dryRun) continue;
    for (const MessageChange& m : c.messages) {
      lines.push_back(fmt::format("   {}: {} → {}\n", m.name.empty() ? "(unnamed)" : m.name,
                                  base::Quote(m.oldText), base::Quote(m.newText)));
    }
  }
  for (const std::string& path : report.changedSince) {
    lines.push_back(
        fmt::format("⚠️  {}: changed since it was rebranded; its bytes now count as the original\n", path));
  }
  for (const std::string& path : report.unreadable) {
    lines.push_back(fmt::format("⚠️  {}: not well-formed XML, left as it is\n", path));
  }
  for (const LocaleIssue& issue : report.issues) lines.push_back("⚠️  " + IssueText(issue) + "\n");

  const std::string checked = Plural(report.files, "grit file", "grit files");
  // Warnings do not count as changes: a run that only warned still ends with this line, after its
  // warnings.
  if (rebranded == 0 && restored == 0) {
    lines.push_back(dryRun ? fmt::format("🔍 Nothing would change ({} checked)\n", checked)
                           : fmt::format("✅ Text replacements up to date ({} checked)\n", checked));
    return lines;
  }
  std::string rebrandedText =
      fmt::format("{} ({} changed, {} re-keyed)", Plural(rebranded, "file", "files"),
                  Plural(messages, "message", "messages"), Plural(moved, "translation", "translations"));
  std::string restoredText = Plural(restored, "original", "originals");
  if (rebranded > 0 && restored > 0) {
    lines.push_back(fmt::format("{} {} and put back {}\n", dryRun ? "🔍 Would rebrand" : "✅ Rebranded",
                                rebrandedText, restoredText));
  } else if (rebranded > 0) {
    lines.push_back(fmt::format("{} {}\n", dryRun ? "🔍 Would rebrand" : "✅ Rebranded", rebrandedText));
  } else {
    // Only restored files are left for this branch, since the case of both counts being zero has
    // returned above.
    lines.push_back(fmt::format("{} {}\n", dryRun ? "🔍 Would put back" : "✅ Put back", restoredText));
  }
  return lines;
}

std::vector<std::string> RevertLines(const RevertReport& report, bool dryRun) {
  std::vector<std::string> lines;
  // One line for each path, plus the closing line that every path through the function adds.
  lines.reserve(report.reverted.size() + 1);
  for (const std::string& path : report.reverted) lines.push_back(fmt::format("   {}\n", path));
  if (report.reverted.empty()) {
    lines.emplace_back("✅ No rebranded files to revert\n");
  } else if (dryRun) {
    lines.push_back(fmt::format("🔍 Would put back the originals of {}\n",
                                Plural(report.reverted.size(), "rebranded file", "rebranded files")));
  } else {
    lines.push_back(fmt::format("✅ Put back the originals of {}\n",
                                Plural(report.reverted.size(), "rebranded file", "rebranded files")));
  }
  return lines;
}

Error RevertRefusal(const std::vector<std::string>& changedSince) {
  return Errorf(
      "refusing to revert rebranded files changed since: {} (save those changes elsewhere, or use --force to put "
      "the originals back over them)",
      base::JoinStrings(changedSince, ", "));
}

}  // namespace orvo::rebrand
