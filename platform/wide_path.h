#pragma once
// Windows: our paths are UTF-8 strings; the system's file calls take UTF-16.
// (Windows builds only.)
#include <string>

// The UTF-16 form of a UTF-8 path (empty when the bytes are not UTF-8).
std::wstring widePath(const char* utf8);
// The UTF-8 form of a UTF-16 string.
std::string utf8FromWide(const wchar_t* wide);
// Sets errno from the system's last error, for the callers' messages.
void setErrnoFromLastError();
