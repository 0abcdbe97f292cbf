/*
 * Turns the findings of a doctor run into one JSON document on stdout, with the overall verdict
 * ahead of the checks.
 */
#include "report/doctor_json.h"

#include <algorithm>

#include "report/format.h"

namespace orvo::report {

void PrintDoctorDocument(const std::vector<doctor::Finding>& findings,
                         const std::optional<std::vector<std::string>>& fixed) {
  Json doc = NewDocument();
  // A level other than kFail leaves "ok" true, and so does an empty list of findings.
  doc["ok"] = std::none_of(findings.begin(), findings.end(),
                           [](const doctor::Finding& f) { return f.level == doctor::Level::kFail; });
  // An empty list still gets its key, which tells "nothing was fixed" from "fixing was not asked
  // for".
  if (fixed) doc["fixed"] = *fixed;
  doc["checks"] = Json::array();
  for (const auto& f : findings) {
    Json check = {{"check", f.check}, {"status", doctor::LevelName(f.level)}, {"message", f.message}};
    if (!f.fix.empty()) check["fix"] = f.fix;
    doc["checks"].push_back(std::move(check));
  }
  PrintDocument(doc);
}

}  // namespace orvo::report
