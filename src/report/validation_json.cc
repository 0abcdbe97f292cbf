/*
 * Turns patch validation results into one JSON document in a single pass, keeping their order, and
 * hands it to PrintDocument.
 */
#include "report/validation_json.h"

#include "report/objects.h"

namespace orvo::report {

void PrintValidationDocument(const config::Config& cfg, const std::vector<patch::PatchValidation>& results,
                             const Result<int>& judged) {
  Json doc = NewDocument();
  Json patches = Json::array();
  int invalid = 0;
  for (const auto& result : results) {
    Json object = PatchObject(cfg, result.patch);
    object["valid"] = !result.error;
    if (result.error) {
      object["error"] = result.error->message();
      ++invalid;
    }
    patches.push_back(std::move(object));
  }
  doc["patches"] = std::move(patches);
  doc["invalid"] = invalid;
  // The patch list and the count stay in the document even then; the error is set beside them.
  if (!judged) doc["error"] = judged.error().message();
  PrintDocument(doc);
}

}  // namespace orvo::report
