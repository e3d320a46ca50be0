// Conversion of the system's Windows-1252 texts to and from Qt's strings at the window boundary.
#pragma once

#include <QString>
#include <string>

// Bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control
// characters of the same number, as Windows maps them, so every byte survives a round trip.
QString FromAnsi(const std::string& text);
// Characters the code page cannot hold become "?".
std::string ToAnsi(const QString& text);
