// Runs a command as a child and reports its wall-clock time and peak
// memory, the same way for the program and for the baseline, so the two
// figures compare.
//
//   bench_timed_run [-C DIRECTORY] [-o OUTPUT] -- COMMAND [ARGUMENT...]
//
// The child runs in DIRECTORY with standard input from /dev/null and
// standard output and error into OUTPUT (default /dev/null): no terminal,
// as from cron. One line on standard output:
//   seconds=0.123456 maxrss_kb=4321 exit=0 user=0.080000 system=0.030000
// The exit code is the child's (128 + signal when it was killed).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::string directory, output = "/dev/null";
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "-C") == 0 && i + 1 < argc) {
      directory = argv[++i];
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      output = argv[++i];
    } else if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: %s [-C DIRECTORY] [-o OUTPUT] -- COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
      std::perror(directory.c_str());
      _exit(127);
    }
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
      std::perror(output.c_str());
      _exit(127);
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execvp(argv[i], argv + i);
    std::perror(argv[i]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  auto cpu = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  std::printf("seconds=%.6f maxrss_kb=%ld exit=%d user=%.6f system=%.6f\n", seconds, usage.ru_maxrss, code,
              cpu(usage.ru_utime), cpu(usage.ru_stime));
  return 0;
}
