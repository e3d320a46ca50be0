// The stand-in speech SDK installer: with "/ORVEX" it installs the SDK library named by the
// installation settings beside it, carrying the required version.
#include "platform/InstallationSettings.h"
#include "platform/Paths.h"
#include "tools/sdk/SdkLibraryFixture.h"

#include <cstdio>
#include <filesystem>
#include <strings.h>

int main(int argc, char** argv) {
  bool orvex = false;
  for (int i = 1; i < argc; ++i) orvex = orvex || strcasecmp(argv[i], "/ORVEX") == 0;
  if (!orvex) {
    std::fprintf(stderr, "InstallVSDK: only the /ORVEX installation is supported\n");
    return 2;
  }
  const std::string folder = std::filesystem::path(ProgramFilePath()).parent_path().string();
  const InstallationSettings settings =
      LoadInstallationSettings(folder + "/" + InstallationSettingsFileName);
  if (settings.sdkLibraryPath.empty()) {
    std::fprintf(stderr, "InstallVSDK: the installation settings name no SDKLibrary\n");
    return 1;
  }
  if (!WriteSdkLibrary(settings.sdkLibraryPath, RequiredSdkVersion)) {
    std::fprintf(stderr, "InstallVSDK: cannot write %s\n", settings.sdkLibraryPath.c_str());
    return 1;
  }
  return 0;
}
