// The program's own arguments.
#include "platform/CommandLine.h"

namespace {
std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

void SetProgramArguments(int argc, const char* const* argv) {
  Arguments().assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

const std::vector<std::string>& ProgramArguments() { return Arguments(); }
