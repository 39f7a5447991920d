/* A recording stand-in for pkexec, installed by the tests as a set-user-id program of root's.
 * It writes its arguments (NUL-separated) to "<its own path>.log"; when "<its own path>.hook"
 * exists, it first runs that script with /bin/sh as the user who started it (its real ids),
 * with the arguments it was given, as another process of that user could act while pkexec asks
 * for the administrator's password (pkexec's own options left out); a hook that ends with
 * status 126 or 127 stands for a refused authorisation or a missing agent, and the stand-in
 * ends with it. It writes to "<its own path>.streams" whether its standard input is /dev/null
 * and whether it has a controlling terminal, where pkexec's own agent would ask. Then it takes
 * root's ids whole, as pkexec does, sets PKEXEC_UID to the user's id, and starts the program its
 * first argument (after --disable-internal-agent) names with the rest; when
 * "<its own path>.tmpdir" exists, with TMPDIR set to the folder it names, root's temporary folder
 * for the test (the loader drops the caller's TMPDIR from a set-user-id program, as pkexec's
 * clean environment does). */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static char* beside(const char* self, const char* suffix) {
  char* path = malloc(strlen(self) + strlen(suffix) + 1);
  if (path == NULL) exit(127);
  strcpy(path, self);
  strcat(path, suffix);
  return path;
}

int main(int argc, char** argv) {
  if (argc < 2) return 127;
  const uid_t user = getuid();
  const gid_t group = getgid();
  char* log = beside(argv[0], ".log");
  FILE* out = fopen(log, "wb");
  if (out == NULL) return 127;
  for (int i = 1; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, out);
  fclose(out);
  int first = 1;
  if (strcmp(argv[1], "--disable-internal-agent") == 0) first = 2;
  if (first >= argc) return 127;

  struct stat in, null_device;
  const int null_input = fstat(0, &in) == 0 && stat("/dev/null", &null_device) == 0 &&
                         S_ISCHR(in.st_mode) && in.st_rdev == null_device.st_rdev;
  const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY);
  char* streams_file = beside(argv[0], ".streams");
  FILE* streams = fopen(streams_file, "wb");
  if (streams == NULL) return 127;
  fprintf(streams, "stdin=%s tty=%s", null_input ? "null" : "other", terminal >= 0 ? "yes" : "none");
  fclose(streams);
  if (terminal >= 0) close(terminal);

  char* hook = beside(argv[0], ".hook");
  if (access(hook, R_OK) == 0) {
    const pid_t child = fork();
    if (child < 0) return 127;
    if (child == 0) {
      if (setgid(group) != 0 || setuid(user) != 0) _exit(127);
      char** args = calloc((size_t)argc + 3, sizeof(char*));
      if (args == NULL) _exit(127);
      args[0] = "sh";
      args[1] = hook;
      for (int i = first; i < argc; ++i) args[i - first + 2] = argv[i];
      execv("/bin/sh", args);
      _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 127;
    /* Ended at once, as pkexec ends, with nothing more on standard error. */
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127)) {
      _exit(WEXITSTATUS(status));
    }
  }

  if (setgid(0) != 0 || setuid(0) != 0) return 127;
  char* tmpdir_file = beside(argv[0], ".tmpdir");
  FILE* tmpdir = fopen(tmpdir_file, "rb");
  if (tmpdir != NULL) {
    char folder[4096];
    const size_t length = fread(folder, 1, sizeof folder - 1, tmpdir);
    fclose(tmpdir);
    folder[length] = '\0';
    if (setenv("TMPDIR", folder, 1) != 0) return 127;
  }
  char uid[32];
  snprintf(uid, sizeof uid, "%u", (unsigned)user);
  if (setenv("PKEXEC_UID", uid, 1) != 0) return 127;
  execv(argv[first], argv + first);
  return 127;
}
