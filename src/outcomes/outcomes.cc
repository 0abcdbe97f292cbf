/*
 * Keeps one list of outcomes for the whole process, in which kind, name and platform together
 * identify an item. Listen must come first: it empties the list and switches on Record and
 * RecordFailure, which do nothing until then.
 */
#include "outcomes/outcomes.h"

#include <algorithm>

namespace orvo::outcomes {

namespace {

bool listening = false;
bool dry_run = false;
std::vector<Outcome>& kept() {
  static std::vector<Outcome> all;
  return all;
}

auto sameItem(std::string_view kind, std::string_view name, std::string_view platform) {
  return [=](const Outcome& o) { return o.kind == kind && o.name == name && o.platform == platform; };
}

}  // namespace

void Listen(bool dryRun) {
  listening = true;
  dry_run = dryRun;
  kept().clear();
}

bool DryRun() { return dry_run; }

void Record(Outcome outcome) {
  if (!listening) return;
  auto& all = kept();
  auto it = std::find_if(all.rbegin(), all.rend(), sameItem(outcome.kind, outcome.name, outcome.platform));
  if (it != all.rend()) {
    *it = std::move(outcome);
  } else {
    all.push_back(std::move(outcome));
  }
}

void RecordFailure(Outcome outcome, std::string_view error) {
  if (!listening) return;
  auto& all = kept();
  // Copied because the insert below moves `outcome` away, while the removal at the end still needs
  // its kind.
  const std::string kind = outcome.kind;
  auto it = std::find_if(all.begin(), all.end(), sameItem(kind, outcome.name, outcome.platform));
  if (it == all.end()) it = all.insert(all.end(), std::move(outcome));
  it->result = "failed";
  it->error = std::string(error);
  // Items of this kind met after it were only looked at, not done.
  auto later = std::remove_if(it + 1, all.end(), [kind](const Outcome& o) { return o.kind == kind; });
  // If b fails among overrides a, b and c, c goes; a and the entries of other kinds stay.
  all.erase(later, all.end());
}

const std::vector<Outcome>& All() { return kept(); }

}  // namespace orvo::outcomes
