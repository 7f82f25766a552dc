// A stand-in for the decode helper that misbehaves on request. It is started with the same
// arguments (LIMIT SECONDS PARENT PATH, and BUDGET BYTES OPACITYBYTES when the program gives them) and reads PATH as a script: the first line is "exit N", "abort",
// "sleep" or "environment NAME=VALUE..." (exit 0 when every NAME has that VALUE, else exit 6), the
// rest is copied to standard output verbatim before the first line is obeyed.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5 && argc != 8 && argc != 9) return 2;
  std::ifstream script(argv[4], std::ios::binary);
  std::string command;
  std::getline(script, command);
  const std::string stream((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
  size_t done = 0;
  while (done < stream.size()) {
    const ssize_t written = ::write(STDOUT_FILENO, stream.data() + done, stream.size() - done);
    if (written <= 0) return 5;
    done += size_t(written);
  }
  if (command == "abort") std::abort();
  if (command == "sleep") {
    for (;;) ::pause();
  }
  if (command.rfind("exit ", 0) == 0) return std::atoi(command.c_str() + 5);
  if (command.rfind("environment ", 0) == 0) {
    std::istringstream wanted(command.substr(12));
    std::string entry;
    while (wanted >> entry) {
      const size_t equals = entry.find('=');
      const char* value = std::getenv(entry.substr(0, equals).c_str());
      if (!value || entry.substr(equals + 1) != value) return 6;
    }
    return 0;
  }
  return 2;
}
