// Starts a program with its standard handles bound to the console it runs in, and
// leaves it alone on that console, as a program started by double-click is.
//
//   console_shim.exe <harness pid> <handle file> <command line of the program...>
//
// The harness starts this shim in a pseudo console; under Wine a child started
// there with empty standard handles gets no console handles, so the shim opens
// CONIN$ and CONOUT$ and hands them over explicitly. The program's process handle
// is duplicated into the harness and its value written to <handle file>; then the
// shim ends, so that the program is the only process on the console.

#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// The rest of the command line after the first n arguments, as written.
const wchar_t* SkipArguments(const wchar_t* commandLine, int count)
{
    const wchar_t* p = commandLine;
    for (int i = 0; i <= count; ++i) {
        while (*p == L' ' || *p == L'\t') {
            ++p;
        }
        bool quoted = false;
        while (*p != L'\0' && (quoted || (*p != L' ' && *p != L'\t'))) {
            if (*p == L'"') {
                quoted = !quoted;
            }
            ++p;
        }
    }
    while (*p == L' ' || *p == L'\t') {
        ++p;
    }
    return p;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        return 2;
    }
    const DWORD harnessPid = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    const std::wstring handleFile = argv[2];
    std::wstring commandLine = SkipArguments(GetCommandLineW(), 2);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
    const HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inheritable, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) {
        return 3;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return 4;
    }

    const HANDLE harness = OpenProcess(PROCESS_DUP_HANDLE, FALSE, harnessPid);
    HANDLE inHarness = nullptr;
    if (harness == nullptr || !DuplicateHandle(GetCurrentProcess(), process.hProcess, harness, &inHarness, 0, FALSE,
                                               DUPLICATE_SAME_ACCESS)) {
        TerminateProcess(process.hProcess, 1);
        return 5;
    }
    const std::string value = std::to_string(reinterpret_cast<ULONG_PTR>(inHarness));
    const HANDLE file = CreateFileW(handleFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !WriteFile(file, value.data(), static_cast<DWORD>(value.size()), &written, nullptr)) {
        TerminateProcess(process.hProcess, 1);
        return 6;
    }
    CloseHandle(file);
    return 0;
}
