// make-sdk-library FILE [VERSION]: writes a stand-in speech SDK library with a version resource
// (the required version when none is given).
#include "tools/sdk/SdkLibraryFixture.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make-sdk-library FILE [VERSION]\n");
    return 2;
  }
  const char* version = argc == 3 ? argv[2] : RequiredSdkVersion;
  if (!WriteSdkLibrary(argv[1], version)) {
    std::fprintf(stderr, "make-sdk-library: cannot write %s with version %s\n", argv[1], version);
    return 1;
  }
  return 0;
}
