/*
 * Renders one RollReport in two forms: JSON for programs and Markdown for people. UpgradeJson and
 * PrintUpgradeDocument share upgradeDocument, so the returned text and the printed document have
 * the same content. UpgradeMarkdown walks the report separately and passes free text through cell
 * to keep its tables intact, so a new field has to be added on both paths.
 */
#include "report/upgrade_report.h"

#include <fmt/format.h>

#include "report/document.h"

namespace orvo::report {

namespace {

Json upgradeDocument(const RollReport& report) {
  Json doc = NewDocument();
  doc["from"] = report.from;
  doc["to"] = report.to;
  doc["completed"] = report.completed;
  Json patches = Json::array();
  for (const RolledPatch& p : report.patches) {
    patches.push_back({{"patch", p.patch},
                       {"target", p.target},
                       {"platform", p.platform},
                       {"outcome", p.outcome},
                       {"commits", p.commits},
                       {"more_commits", p.moreCommits}});
  }
  doc["patches"] = std::move(patches);
  Json overrides = Json::array();
  Json symlinks = Json::array();
  // The report keeps overrides and links in one list, and each form splits it by `kind`. Here
  // whatever is not an override goes to "symlinks", while UpgradeMarkdown matches both kinds by
  // name; a third kind would need a change in both places.
  for (const RolledItem& item : report.items) {
    Json object = {{"source", item.source}, {"target", item.target}, {"state", item.state}};
    // "detail" is left out when there is none, so readers must treat it as optional.
    if (!item.detail.empty()) object["detail"] = item.detail;
    (item.kind == "override" ? overrides : symlinks).push_back(std::move(object));
  }
  doc["overrides"] = std::move(overrides);
  doc["symlinks"] = std::move(symlinks);
  return doc;
}

}  // namespace

std::string UpgradeJson(const RollReport& report) {
  // Names and paths are bytes: an invalid sequence is replaced, as on stdout.
  return upgradeDocument(report).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void PrintUpgradeDocument(const RollReport& report) { PrintDocument(upgradeDocument(report)); }

namespace {

// A table cell: no line breaks, no column separators.
std::string cell(const std::string& text) {
  // For example, "a|b", a line feed and "c" become "a\|b c". A carriage return followed by a line
  // feed gives two spaces, since each is replaced separately.
  std::string out;
  for (char c : text) {
    if (c == '|') {
      out += "\\|";
    } else if (c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string UpgradeMarkdown(const RollReport& report) {
  std::string md = fmt::format("# Upgrade {} → {}\n\n", report.from, report.to);
  md += report.completed ? "Completed: every patch is in the tree.\n\n"
                         : "Not completed: the patches below marked other than refreshed or unchanged "
                           "need attention.\n\n";
  md += "## Patches\n\n";
  if (report.patches.empty()) {
    md += "None.\n\n";
  } else {
    md += "| Patch | Platform | Outcome | Upstream commits on its target |\n|---|---|---|---|\n";
    for (const RolledPatch& p : report.patches) {
      std::string commits;
      // A table row has to stay on one line, so commits are joined with an HTML break: "a1 x" and
      // "b2 y" give "a1 x<br>b2 y". The break is added outside cell, and an ellipsis follows when
      // the list was cut short.
      for (const std::string& c : p.commits) commits += (commits.empty() ? "" : "<br>") + cell(c);
      if (p.moreCommits) commits += "<br>…";
      md += fmt::format("| {} | {} | {} | {} |\n", cell(p.patch), p.platform, p.outcome, commits);
    }
    md += "\n";
  }
  for (const char* kind : {"override", "symlink"}) {
    // `kind` is a character pointer, so it is made a string first to compare the text and not the
    // addresses.
    md += std::string(kind) == "override" ? "## Overrides\n\n" : "## Links\n\n";
    bool any = false;
    for (const RolledItem& item : report.items) {
      if (item.kind != kind) continue;
      // The table head waits for the first matching item, so a kind without items gets "None." and
      // no empty table.
      if (!any) md += "| Source | Target | State |\n|---|---|---|\n";
      any = true;
      // A state of "drifted" with the detail "renamed to x" reads "drifted: renamed to x". The
      // joined text goes through cell as a whole.
      std::string state = item.state + (item.detail.empty() ? "" : ": " + item.detail);
      md += fmt::format("| {} | {} | {} |\n", cell(item.source), cell(item.target), cell(state));
    }
    // The blank line ends the table, so that the next heading is not taken for another row.
    md += any ? "\n" : "None.\n\n";
  }
  return md;
}

}  // namespace orvo::report
