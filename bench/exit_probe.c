/* Preloaded into a benchmarked process (and so into its children): as each
 * process exits it appends "<name> <own CPU ns> <peak resident kB>" to
 * $PROBE_LOG. The CPU time is the process's own (schedstat: its children
 * not counted); the peak is the kernel's high-water mark (VmHWM). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

__attribute__((destructor)) static void report(void) {
  const char* log = getenv("PROBE_LOG");
  if (!log) return;
  char line[256], name[64] = "?";
  long long cpu = -1;
  long hwm = -1;
  FILE* in = fopen("/proc/self/schedstat", "r");
  if (in) {
    if (fscanf(in, "%lld", &cpu) != 1) cpu = -1;
    fclose(in);
  }
  in = fopen("/proc/self/status", "r");
  if (!in) return;
  while (fgets(line, sizeof line, in)) {
    if (strncmp(line, "Name:", 5) == 0) sscanf(line + 5, "%63s", name);
    if (strncmp(line, "VmHWM:", 6) == 0) hwm = strtol(line + 6, NULL, 10);
  }
  fclose(in);
  FILE* out = fopen(log, "a");
  if (!out) return;
  fprintf(out, "%s %lld %ld\n", name, cpu, hwm);
  fclose(out);
}
