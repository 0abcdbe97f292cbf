#include "report/validation_json.h"

#include "report/patch_json.h"

namespace orvo::report {

Json ValidationDocument(const config::Config& cfg, const std::vector<patch::PatchValidation>& results) {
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
  return doc;
}

}  // namespace orvo::report
