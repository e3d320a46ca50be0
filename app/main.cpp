// The program entry of the launcher.
#include "app/Initialization.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
  SetProgramArguments(argc, argv);
  Initialization();
  Finalization();
  return 0;
}
