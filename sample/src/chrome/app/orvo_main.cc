// A stand-in for the browser: reports how it was started and exits.

#include <cstdio>

#ifndef ORVO_CHANNEL
#define ORVO_CHANNEL "unknown"
#endif

int main(int argc, char** argv) {
  std::printf("Orvo Browser (sample build, channel %s, official %s)\n", ORVO_CHANNEL,
              ORVO_OFFICIAL_BUILD ? "yes" : "no");
  for (int i = 1; i < argc; ++i) std::printf("  argument: %s\n", argv[i]);
  return 0;
}
