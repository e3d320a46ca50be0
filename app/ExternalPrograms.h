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

// The editor's session parameters, built piece by piece from the signed-in identity. The
// password piece is "-": the editor reads the password from its standard input.
std::string EditorParameters();
// The same with a fixed mask as the password piece, for the trace.
std::string MaskedEditorParameters();
// What the editor reads on its standard input: the password as typed and a line end.
std::string EditorInput();
// Traces the parameters, starts the editor and waits until it ends, keeping windows painted.
// False, said in a box, when the editor is missing or could not be started, when its command
// line is too long, or when a value would end its parameter early (a double quote or control
// character anywhere, a blank outside the quoted host URL).
bool RunEditor();
// Ends the running editors of this user that are this installation's editor program.
void KillEditor();
// Restarts the voice client and hands it the session on its standard input.
void ReloadVoiceClient();
