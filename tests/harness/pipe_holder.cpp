// Holds a named pipe as another program may take one of PM2's: it creates the
// pipe, then lets every client connect and lets it go again, answering
// nothing, until it is ended. Says "holding <pipe>" once the pipe is there.
//   pipe_holder.exe <pipe>

#include <windows.h>

#include <string>

namespace {

const int kInstances = 4;

DWORD WINAPI Serve(void* pipe)
{
    for (;;) {
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            DisconnectNamedPipe(pipe);
        } else {
            Sleep(100);
        }
    }
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments)
{
    if (argumentCount != 2) {
        return 2;
    }
    HANDLE pipes[kInstances];
    for (HANDLE& pipe : pipes) {
        pipe = CreateNamedPipeW(arguments[1], PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                4096, 4096, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            return 1;
        }
    }
    for (HANDLE pipe : pipes) {
        if (CreateThread(nullptr, 0, Serve, pipe, 0, nullptr) == nullptr) {
            return 1;
        }
    }
    const std::string line = "holding\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    Sleep(INFINITE);
    return 0;
}
