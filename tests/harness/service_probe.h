#pragma once

#include <windows.h>

#include <string>

// A port on 127.0.0.1 that nothing listens on now.
unsigned short FreeLoopbackPort();

// The body of the answer to "GET <path>" on 127.0.0.1:<port>, or empty when
// nothing answers there within the time given.
std::string HttpGet(unsigned short port, const std::string& path, DWORD waitMilliseconds);
