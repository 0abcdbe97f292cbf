/*
 * Writes the results of a rebranding run and of its revert as JSON. PrintReplaceDocument passes
 * each changed file through ReplaceFileObject and sorts the locale issues into two lists with
 * issueObject. No file is edited here: `dryRun` affects just the "dry_run" key and the wording of
 * each result.
 */
#include "report/replace_json.h"

#include "report/objects.h"

#include <string>

namespace orvo::report {

namespace {

const char* typeName(rebrand::FileType type) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when FileType grows.
  switch (type) {
    case rebrand::FileType::kGrd: return "grd";
    case rebrand::FileType::kGrdp: return "grdp";
    case rebrand::FileType::kXtb: return "xtb";
  }
  return "";
}

// Ids exceed what a JSON number holds exactly in many readers: text.
std::string idText(std::uint64_t id) { return std::to_string(id); }

Json issueObject(const rebrand::LocaleIssue& issue) {
  Json o = Json::object();
  o["file"] = issue.xtb;
  o["lang"] = issue.lang;
  // Written as a number, 9007199254740993 would come back as 9007199254740992 from a reader that
  // stores numbers as doubles.
  o["id"] = idText(issue.id);
  // A collision involves two messages, so the kept and the left one are both given with their old
  // ids. Any other issue names a single message.
  if (issue.kind == rebrand::LocaleIssue::Kind::kCollision) {
    o["kept"] = {{"message", issue.keptName}, {"old_id", idText(issue.keptFrom)}};
    o["left"] = {{"message", issue.leftName}, {"old_id", idText(issue.leftFrom)}};
  } else {
    o["message"] = issue.leftName;
  }
  return o;
}

}  // namespace

Json ReplaceFileObject(const rebrand::FileChange& c, bool dryRun) {
  Json o = Json::object();
  o["path"] = c.path;
  o["type"] = typeName(c.type);
  if (c.restored) {
    o["result"] = dryRun ? "would_restore" : "restored";
  } else {
    o["result"] = dryRun ? "would_rebrand" : "rebranded";
  }
  // An .xtb file returns from here with its language and totals, so it has no "messages" key;
  // other types always have one, even if the list is empty.
  if (c.type == rebrand::FileType::kXtb) {
    o["lang"] = c.lang;
    o["rekeyed"] = c.moved;
    o["texts"] = c.texts;
    return o;
  }
  Json messages = Json::array();
  for (const auto& m : c.messages) {
    Json message = Json::object();
    message["name"] = m.name;
    // The ids are present for keyed messages only, so readers must treat both as optional.
    if (m.keyed) {
      message["old_id"] = idText(m.oldId);
      message["new_id"] = idText(m.newId);
    }
    message["old_text"] = m.oldText;
    message["new_text"] = m.newText;
    messages.push_back(std::move(message));
  }
  o["messages"] = std::move(messages);
  return o;
}

void PrintReplaceDocument(const rebrand::Report& report, bool dryRun) {
  Json doc = NewDocument();
  doc["dry_run"] = dryRun;
  doc["files_checked"] = report.files;
  doc["up_to_date"] = report.upToDate;
  Json files = Json::array();
  for (const auto& c : report.changes) files.push_back(ReplaceFileObject(c, dryRun));
  doc["files"] = std::move(files);
  // Both lists are written even when empty. An issue that is not a collision is counted as an
  // orphan.
  Json collisions = Json::array(), orphans = Json::array();
  for (const auto& issue : report.issues) {
    (issue.kind == rebrand::LocaleIssue::Kind::kCollision ? collisions : orphans)
        .push_back(issueObject(issue));
  }
  doc["collisions"] = std::move(collisions);
  doc["orphans"] = std::move(orphans);
  doc["changed_since"] = report.changedSince;
  doc["unreadable"] = report.unreadable;
  PrintDocument(doc);
}

void PrintRevertDocument(const rebrand::RevertReport& report, bool dryRun, const Status& result) {
  Json doc = NewDocument();
  doc["dry_run"] = dryRun;
  // The lists below are written whether or not the revert succeeded, so a false "ok" can stand
  // beside files in "reverted".
  doc["ok"] = result.has_value();
  if (!result) doc["error"] = result.error().message();
  doc["reverted"] = report.reverted;
  doc["changed_since"] = report.changedSince;
  PrintDocument(doc);
}

}  // namespace orvo::report
