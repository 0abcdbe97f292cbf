#pragma once

// When a build directory had better start clean. Incremental builds across
// a Chromium major version, after a build that was killed, or after the
// build runner changed (Ninja and Siso keep different state) are where
// stale objects and confused dependency logs come from. Each build records
// what it ran on, per build directory, in <root>/.orvo-builds/<name> (beside
// src/, so that a build which changes nothing changes no time under src/),
// and the next one compares; a directory made anew since starts clean.

#include <string>
#include <vector>

#include "base/error.h"
#include "config/config.h"

namespace orvo::clean {

// What a build runs on.
struct BuildFacts {
  std::string chromium;  // the checkout's version, "" when unknown
  std::string runner;    // "siso" or "ninja" when args.gn says; "" when it leaves it to the default
};

// The facts of a build with `gnArgs` on the checkout as it is.
BuildFacts CurrentFacts(const config::GNArgMap& gnArgs);

// Why a clean build is advisable in `outDir` before a build with `facts`,
// each reason a phrase ("the last build here was interrupted"); none when
// it is not, or when nothing was recorded there.
std::vector<std::string> CleanBuildReasons(const std::string& outDir, const BuildFacts& facts);

// Records that a build with `facts` starts in `outDir`.
Status RecordBuildStart(const std::string& outDir, const BuildFacts& facts);

// How the build ended.
enum class BuildEnd { kFinished, kFailed, kInterrupted };

// Records how the build that started ended, and with which runner it ran
// (told by the state files the runner wrote since `startedNs`).
Status RecordBuildEnd(const std::string& outDir, BuildEnd end, long long startedNs);

}  // namespace orvo::clean
