// A stand-in for the decode helper that enters the helper's confinement and then does what its
// input file says: "open" creates a file, "socket" opens a network socket, "exec" starts a
// program, "read" only reads its input and writes its output. Started like the helper
// (LIMIT SECONDS PARENT PATH, the file on standard input).

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "decoder/Sandbox.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 8) return 2;
  char action[16] = {};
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
  return 2;
}
