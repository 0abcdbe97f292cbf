/* Makes again, one after another, the program runs written down in FILE,
 * and does nothing else: under bench/exit_probe.c it shows the least time
 * any program making those runs spends with none of them running.
 *
 *   replay_runs FILE
 *
 * FILE holds one run after another, each its arguments (the program's name
 * first, looked up in PATH; none empty) ended by a NUL each, and one more
 * NUL after the last. Each run gets /dev/null for its three streams; the
 * exit statuses are not looked at. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: replay_runs FILE\n", stderr);
    return 2;
  }
  /* Read whole before the first run. */
  FILE* in = fopen(argv[1], "rb");
  struct stat st;
  if (!in || fstat(fileno(in), &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  char* text = malloc((size_t)st.st_size + 1);
  size_t size = fread(text, 1, (size_t)st.st_size, in);
  fclose(in);
  text[size] = '\0';

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  size_t cap = 16;
  char** args = malloc(cap * sizeof *args);
  for (size_t at = 0; at < size;) {
    size_t count = 0;
    while (at < size && text[at] != '\0') {
      if (count + 1 == cap) args = realloc(args, (cap *= 2) * sizeof *args);
      args[count++] = text + at;
      at += strlen(text + at) + 1;
    }
    ++at; /* the NUL that ends the run */
    if (count == 0) continue;
    args[count] = NULL;
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, NULL, args, environ) != 0) {
      perror(args[0]);
      return 1;
    }
    int status;
    while (waitpid(pid, &status, 0) < 0) {
    }
  }
  return 0;
}
