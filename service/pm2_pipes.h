#pragma once

#include <windows.h>

#include <string>

// The named pipes on which PM2's daemon listens on Windows, whatever its home:
// its commands' and its events'. Whenever no daemon listens there, any program
// may create them first, and every PM2 command would then talk to that program.
inline constexpr const wchar_t* kPm2Pipes[] = {L"\\\\.\\pipe\\rpc.sock", L"\\\\.\\pipe\\pub.sock"};

// Which process serves a named pipe: none, when nothing listens there, or the
// process that created it. The pipe is opened as a client that the server may
// identify but never act as, and closed again. False, with an error text, for a
// pipe that is there but cannot be asked (no access, every instance busy): a
// pipe that is not provably someone's.
struct PipeServer {
    bool listening = false;
    DWORD processId = 0;
};
bool FindPipeServer(const wchar_t* pipe, PipeServer& server, std::wstring& errorText);

// "proses <id> (<program>)", the program where it can be read, for a log line.
std::wstring ProcessDescription(DWORD processId);
