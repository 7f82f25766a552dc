// A stand-in for the decode helper that misbehaves on request. It is started with the same
// arguments (LIMIT SECONDS PARENT PATH) and reads PATH as a script: the first line is "exit N", "abort" or
// "sleep", the rest is copied to standard output verbatim before the first line is obeyed.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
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
  return 2;
}
