// Text helpers used everywhere: justification, trimming, fields, conversions, quoting and the
// start-parameter reader. Texts are single-byte (Windows-1252); positions count from 1.
#pragma once

#include <string>
#include <string_view>

// Windows-1252 case mapping, used wherever the system compares without regard to case.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// <0, 0, >0 like strcmp, after mapping both texts to upper case.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Zero-based index of the first occurrence of what in text without regard to case, or npos.
std::size_t AnsiFindText(std::string_view text, std::string_view what, std::size_t from = 0);

// The standard trims remove every character whose code is 32 or less.
std::string TrimRight(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string Trim(std::string_view text);  // left first, then right
// Empty after TrimRight.
bool IsBlankText(std::string_view text);

// Width 0 (or less) gives the text unchanged; otherwise exactly width characters.
std::string LeftJustify(std::string_view text, int width, char fill = ' ');
std::string RightJustify(std::string_view text, int width, char fill = ' ');
std::string ZeroPadInt(long long value, int width);

// Mode A all, B both ends, L leading, R trailing (any case); other modes change nothing.
std::string StripChar(char mode, char ch, std::string_view text);

double StrToFloatSafe(std::string_view text);
// Decimals 255: as many as needed, without trailing zeros or a trailing point.
std::string FloatToStrDec(double value, int decimals);
int StrToIntSafe(std::string_view text);

// Field fieldNo (1-1024) of text split at delim; quotes have no meaning.
std::string ExtractField(std::string_view text, int fieldNo, char delim);

bool IsUpperLetter(char c);
bool IsLowerLetter(char c);
bool IsDigitChar(char c);
bool IsWordChar(char c);  // A-Z, a-z, apostrophe, hyphen

void ReplaceChar(std::string& text, char oldChar, char newChar);

std::string BoolToYN(bool value);
bool YNToBool(std::string_view text);

// Blank once every underscore (the mask placeholder of edit fields) counts as a blank.
bool IsBlank(std::string_view text);

// Case-insensitive replace-all, repeated while the old text still occurs (at most 1001
// passes) unless the new text contains the old one.
void ReplaceAllText(std::string& text, std::string_view oldText, std::string_view newText);

std::string RepeatChar(char c, int count);
std::string Parenthesize(std::string_view text, bool leadingBlank = false);
void AppendAndCondition(std::string& filter, std::string_view condition);
void AppendOrCondition(std::string& filter, std::string_view condition);
std::string RightStr(std::string_view text, int count);

std::string HexEncode(std::string_view text);
std::string DoubleQuoted(std::string_view text);
std::string SingleQuoted(std::string_view text);
// Percent-encodes % # @ & = + $ , (two lower-case hex digits); nothing else.
std::string EscapeUrlChars(std::string_view text);

// The reversible password scrambler with the installation's scramble key; applying it twice
// gives the text back. Raises EQorvError when the installation has no scramble key, so that a
// password is never stored unscrambled by mistake.
std::string ScrambleText(std::string_view text);
// The same with an explicit key (not empty).
std::string ScrambleText(std::string_view text, std::string_view key);

// The first start parameter containing key (without regard to case) gives the rest of that
// parameter after the key, at most 99 characters. False and an empty value when none does.
bool GetCommandParam(std::string_view key, std::string& value);
