// A stand-in for the decode helper that enters the helper's confinement and then does what its
// input file says: "open" creates a file, "socket" opens a network socket, "exec" starts a
// program, "read" only reads its input and writes its output, "fstat" asks the size of its input
// as the C library does. The "stat-..." actions ask, by one form of status call each, about a
// path that exists and one that does not: the probe exits 0 when the answers differ (it learnt
// whether a path exists) and 6 when they are the same. Started like the helper
// (LIMIT SECONDS PARENT PATH, the file on standard input).

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "decoder/Sandbox.h"

namespace {

// The answer of one status call, the error number included, so that "missing" and "forbidden"
// differ.
long Answer(long result) { return result == 0 ? 0 : -errno; }

long AskAbout(const std::string& how, const char* path) {
  struct stat info;
  struct statx extended;
  errno = 0;
  if (how == "stat-at-cwd") return Answer(::syscall(SYS_newfstatat, AT_FDCWD, path, &info, 0));
  if (how == "stat-at-cwd-empty") return Answer(::syscall(SYS_newfstatat, AT_FDCWD, path, &info, AT_EMPTY_PATH));
  if (how == "stat-at-descriptor") return Answer(::syscall(SYS_newfstatat, STDIN_FILENO, path, &info, AT_EMPTY_PATH));
  if (how == "stat-library") return Answer(::stat(path, &info));
  if (how == "stat-old") return Answer(::syscall(SYS_stat, path, &info));
  if (how == "stat-link") return Answer(::syscall(SYS_lstat, path, &info));
  if (how == "stat-x") return Answer(::syscall(SYS_statx, AT_FDCWD, path, 0, STATX_BASIC_STATS, &extended));
  if (how == "stat-access") return Answer(::syscall(SYS_faccessat, AT_FDCWD, path, F_OK));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 8 && argc != 9) return 2;
  char action[32] = {};
  if (::read(STDIN_FILENO, action, sizeof action - 1) < 0) return 2;
  if (!decoder::EnterSandbox()) return 10;
  const std::string what(action, ::strcspn(action, "\n"));
  if (what == "open") return ::open((std::string(argv[4]) + ".written").c_str(), O_WRONLY | O_CREAT, 0600) >= 0 ? 0 : 3;
  if (what == "socket") return ::socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 0 : 3;
  if (what == "exec") {
    char* args[] = {const_cast<char*>("/bin/true"), nullptr};
    ::execv("/bin/true", args);
    return 3;
  }
  if (what == "read") return ::write(STDOUT_FILENO, "", 0) == 0 ? 3 : 4;  // allowed calls only
  if (what == "fstat") {
    struct stat info;
    return ::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 ? 6 : 3;
  }
  if (what.rfind("stat-", 0) == 0) {
    const long existing = AskAbout(what, "/"), missing = AskAbout(what, "/no such path, surely");
    return existing != missing ? 0 : 6;
  }
  return 2;
}
