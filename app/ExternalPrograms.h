// The programs outside the launcher: the speech SDK check and its installer, the front-end
// editor's command line and run, and the voice client.
#pragma once

#include <string>

inline constexpr const char* RequiredSpeechSdkVersion = "1507.3.1.33864";
inline constexpr const char* EditorProgramName = "VSDORVEX.exe";
// The longest command line the editor accepts.
inline constexpr size_t EditorCommandLineLimit = 512;

// True only when the SDK library exists with the required version; otherwise sets the title
// caption, offers the installer and answers false. False at once for Source code "1".
bool CheckSpeechSDK();
// Runs the SDK installer "/ORVEX" and waits for it.
void InstallSpeechSDK();
bool NetFramework4Installed();

// The editor's session parameters, built piece by piece from the signed-in identity.
std::string EditorParameters();
// The same with the password value replaced by asterisks, for the trace.
std::string MaskedEditorParameters();
// Traces the parameters, starts the editor and waits until it ends, keeping windows painted.
// False when the editor could not be started or its command line is too long (said in a box).
bool RunEditor();
// Ends every running editor.
void KillEditor();
// Restarts the voice client and hands it the session on its standard input.
void ReloadVoiceClient();
