/*
 * Prints the overrides as JSON, testing each source and target pair with override::IsValid while
 * its entry is built, so "target_exists" describes the moment of printing.
 */
#include "report/override_json.h"

#include "report/document.h"

namespace orvo::report {

void PrintOverrideListDocument(const std::vector<override::Info>& overrides) {
  Json doc = NewDocument();
  doc["overrides"] = Json::array();
  for (const auto& info : overrides) {
    doc["overrides"].push_back({{"source", info.Source},
                                {"target", info.Target},
                                {"target_exists", override::IsValid(info.Source, info.Target)}});
  }
  PrintDocument(doc);
}

}  // namespace orvo::report
