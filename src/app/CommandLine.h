#pragma once
// The command line's own answers: the usage text, the refusal of one that cannot be used, and
// the check of the arguments that open the window.

#include <string>

namespace app {

// The text of meshmorph --help.
const char* UsageText();

// Says on standard error what is wrong, with the usage lines when the command line itself is
// wrong (not a file it names), and returns the exit status 2.
int RefuseCommandLine(const std::string& problem, bool withUsage = true);

// Whether the option stands among the arguments before a lone "--", which ends the options.
bool HasOption(int argc, char** argv, const char* option);

// What is wrong with the arguments of a run that opens the window (an option it does not
// know), or empty when they can be used. The toolkit's own options (-platform, -style ...)
// are left to it.
std::string CheckWindowArguments(int argc, char** argv);

}  // namespace app
