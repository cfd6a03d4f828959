#pragma once

#include <windows.h>

#include <string>

// Ports for the services of the test PCs: below the range from which Linux
// gives out the ports of outgoing connections and of a bind to port 0 (32768
// on), which the many questions to the services of PCs side by side take, and
// in whose TIME_WAIT a service under Wine cannot listen (EADDRINUSE).
inline constexpr unsigned int kFirstClaimablePort = 20000;
inline constexpr unsigned int kClaimablePorts = 10000;

// A claim on a port lasts longer than any suite runs (a run's PCs keep theirs
// until it ends); an older one is free to take.
inline constexpr unsigned long long kClaimLifetimeSeconds = 3 * 60 * 60;

// A port on 127.0.0.1 that nothing listens on now and that no other PC was
// given, of this suite or of one beside it: each given port is claimed by a file
// of its number in claimsFolder, which all runs on the machine share. The search
// starts at the port that seed picks; 0 when none is left.
unsigned short ClaimLoopbackPort(const std::wstring& claimsFolder, unsigned int seed);

// The body of the answer to "GET <path>" on 127.0.0.1:<port>, or empty when
// nothing answers there within the time given.
std::string HttpGet(unsigned short port, const std::string& path, DWORD waitMilliseconds);
