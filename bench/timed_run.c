/* Runs a command as posix_spawn starts it (no shell forked in between)
 * and writes its wall time in milliseconds to FILE:
 *
 *   timed_run FILE PROGRAM [ARG...]
 *
 * The exit status is the command's (128 + N for a signal). */
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: timed_run FILE PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  struct timespec start, end;
  pid_t pid;
  int status = 0;
  clock_gettime(CLOCK_MONOTONIC, &start);
  if (posix_spawnp(&pid, argv[2], NULL, NULL, argv + 2, environ) != 0) {
    perror(argv[2]);
    return 127;
  }
  while (waitpid(pid, &status, 0) < 0) {
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  double ms = (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6;
  FILE* out = fopen(argv[1], "w");
  if (!out) {
    perror(argv[1]);
    return 2;
  }
  fprintf(out, "%.1f\n", ms);
  fclose(out);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
