/* Preloaded into a benchmarked process (and so into its children): as each
 * process exits it appends
 *
 *   <name> <own CPU ns> <peak resident kB> <life ns> <outside ns>
 *
 * to $PROBE_LOG. The CPU time is the process's own, all its threads, its
 * children not counted; the peak is the kernel's high-water mark (VmHWM).
 * <life> is the time from its start to exit and <outside> the part of it
 * in which none of the process's children ran: the process starts children
 * with posix_spawn and reaps them with waitpid, both watched here. What ran
 * before this library was loaded (exec, the dynamic linker) counts as time
 * outside, at the CPU time it took, since nothing else happens then; start
 * the process with posix_spawn (bench/timed_run.c) so that this is not
 * mixed with the work of a forked shell. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long own_cpu_ns(void) {
  struct timespec t;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return -1;
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long loaded_at;   /* when this library was loaded */
static long long before_load; /* CPU time spent until then */
static int running;           /* children started and not yet reaped */
static long long busy_since;  /* when `running` last rose from 0 */
static long long busy;        /* time with at least one child running */

__attribute__((constructor)) static void start(void) {
  loaded_at = now_ns();
  before_load = own_cpu_ns();
}

/* Children may be started and reaped on several threads at once. */
static void child_started(void) {
  if (__atomic_fetch_add(&running, 1, __ATOMIC_SEQ_CST) == 0)
    __atomic_store_n(&busy_since, now_ns(), __ATOMIC_SEQ_CST);
}

static void child_ended(void) {
  if (__atomic_sub_fetch(&running, 1, __ATOMIC_SEQ_CST) == 0) {
    __atomic_add_fetch(&busy, now_ns() - __atomic_load_n(&busy_since, __ATOMIC_SEQ_CST), __ATOMIC_SEQ_CST);
  }
}

typedef int (*spawn_fn)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                        char* const[], char* const[]);

static int spawn_with(const char* name, pid_t* pid, const char* path,
                      const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attr,
                      char* const argv[], char* const envp[]) {
  spawn_fn real = (spawn_fn)dlsym(RTLD_NEXT, name);
  child_started();
  int rc = real(pid, path, actions, attr, argv, envp);
  if (rc != 0) child_ended();
  return rc;
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  return spawn_with("posix_spawn", pid, path, actions, attr, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  return spawn_with("posix_spawnp", pid, file, actions, attr, argv, envp);
}

pid_t waitpid(pid_t pid, int* status, int options) {
  static pid_t (*real)(pid_t, int*, int);
  if (!real) real = (pid_t(*)(pid_t, int*, int))dlsym(RTLD_NEXT, "waitpid");
  int local = 0;
  int* where = status ? status : &local;
  pid_t got = real(pid, where, options);
  if (got > 0 && (WIFEXITED(*where) || WIFSIGNALED(*where))) child_ended();
  return got;
}

__attribute__((destructor)) static void report(void) {
  const char* log = getenv("PROBE_LOG");
  if (!log) return;
  long long ended = now_ns();
  long long cpu = own_cpu_ns();
  if (running > 0) busy += ended - busy_since;
  long long life = (ended - loaded_at) + (before_load > 0 ? before_load : 0);
  long long outside = life - busy;
  char line[256], name[64] = "?";
  long hwm = -1;
  FILE* in = fopen("/proc/self/status", "r");
  if (!in) return;
  while (fgets(line, sizeof line, in)) {
    if (strncmp(line, "Name:", 5) == 0) sscanf(line + 5, "%63s", name);
    if (strncmp(line, "VmHWM:", 6) == 0) hwm = strtol(line + 6, NULL, 10);
  }
  fclose(in);
  FILE* out = fopen(log, "a");
  if (!out) return;
  fprintf(out, "%s %lld %ld %lld %lld\n", name, cpu, hwm, life, outside);
  fclose(out);
}
