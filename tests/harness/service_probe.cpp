/*
 * Picks free loopback ports for test services and fetches HTTP bodies from them. ClaimLoopbackPort
 * walks the claimable range from a seed. It takes a port only when the port's claim file in the
 * shared folder can be created or reclaimed as stale, and a bind test then shows nothing listening
 * there. HttpGet holds one Winsock session and retries a single HTTP/1.0 request every 250 ms
 * until a 200 answer with a body arrives or the wait runs out.
 */
#include "service_probe.h"

#include "unique_handle.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

// Winsock for the lifetime of one probe.
class WinsockSession {
public:
    // Cleanup runs only when startup succeeded, pairing each successful WSAStartup with one
    // WSACleanup.
    WinsockSession()
    {
        WSADATA data;
        ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession()
    {
        if (ok_) {
            WSACleanup();
        }
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

class Socket {
public:
    Socket() : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket()
    {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET Get() const { return socket_; }
    bool Ok() const { return socket_ != INVALID_SOCKET; }

private:
    SOCKET socket_;
};

sockaddr_in Loopback(unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

std::string GetOnce(unsigned short port, const std::string& path)
{
    Socket connection;
    const sockaddr_in address = Loopback(port);
    if (!connection.Ok() ||
        connect(connection.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    // A five-second receive timeout stops a service that accepts but never closes from holding the
    // read loop; a timed-out recv returns an error and ends the loop like a close.
    DWORD timeout = 5000;
    setsockopt(connection.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    // HTTP/1.0 has the server close the connection after the answer, which is what ends the recv
    // loop below.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (send(connection.Get(), request.data(), static_cast<int>(request.size()), 0) !=
        static_cast<int>(request.size())) {
        return {};
    }
    std::string response;
    char buffer[4096];
    for (int received; (received = recv(connection.Get(), buffer, sizeof buffer, 0)) > 0;) {
        response.append(buffer, static_cast<std::size_t>(received));
    }
    const std::size_t bodyStart = response.find("\r\n\r\n");
    // Only a status line beginning "HTTP/1.1 200" counts. Any other status, or a 200 with an empty
    // body, yields an empty string, which HttpGet treats as no answer and retries.
    return response.rfind("HTTP/1.1 200", 0) == 0 && bodyStart != std::string::npos ? response.substr(bodyStart + 4)
                                                                                       : std::string();
}

bool NothingListensOn(unsigned short port)
{
    WinsockSession session;
    Socket listener;
    const sockaddr_in address = Loopback(port);
    // Binding without listening tests whether the port is in use on loopback; the socket closes
    // when it leaves scope, freeing the port again.
    return session.Ok() && listener.Ok() &&
           bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Takes the claim of a port: a new claim file, or one older than any suite
// runs, which an earlier run left. False where another run holds it.
bool TakeClaim(const std::wstring& claim)
{
    // CREATE_NEW makes creation atomic: of two runs racing for one port, only one gets the file.
    UniqueHandle file(CreateFileW(claim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (file.IsValid()) {
        return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
        return false;
    }
    // The claim exists, so it is reopened to read its last write time; if it cannot be opened or
    // its time read, the port counts as held.
    file.Reset(CreateFileW(claim.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    FILETIME written{}, now{};
    GetSystemTimeAsFileTime(&now);
    if (!file.IsValid() || !GetFileTime(file.Get(), nullptr, nullptr, &written)) {
        return false;
    }
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // FILETIME counts 100-nanosecond ticks, 10,000,000 per second, so the three-hour lifetime is
    // 108,000,000,000 ticks. Reclaiming stamps the file with now, so other runs see a fresh claim.
    return ticks(now) - ticks(written) > kClaimLifetimeSeconds * 10000000ULL &&
           SetFileTime(file.Get(), nullptr, nullptr, &now);
}

}  // namespace

unsigned short ClaimLoopbackPort(const std::wstring& claimsFolder, unsigned int seed)
{
    // The result is ignored, so an existing folder is fine; if the folder cannot be made, every
    // claim fails and 0 comes back.
    CreateDirectoryW(claimsFolder.c_str(), nullptr);
    // The search wraps around the range: seed 12345 starts at offset 2345, i.e. port 22345, runs
    // up to 29999, then continues from 20000 until each of the 10000 ports has been tried once.
    const unsigned int first = seed % kClaimablePorts;
    for (unsigned int step = 0; step < kClaimablePorts; ++step) {
        const auto port = static_cast<unsigned short>(kFirstClaimablePort + (first + step) % kClaimablePorts);
        if (TakeClaim(claimsFolder + L"\\" + std::to_wstring(port)) && NothingListensOn(port)) {
            return port;
        }
    }
    return 0;
}

std::string HttpGet(unsigned short port, const std::string& path, DWORD waitMilliseconds)
{
    WinsockSession session;
    if (!session.Ok()) {
        return {};
    }
    // The deadline is checked only after a try, so at least one request is always made, even with
    // a wait of 0.
    const ULONGLONG deadline = GetTickCount64() + waitMilliseconds;
    for (;;) {
        std::string body = GetOnce(port, path);
        if (!body.empty() || GetTickCount64() >= deadline) {
            return body;
        }
        Sleep(250);
    }
}
