/*
 * Starts a program so that it inherits only the caller's standard handles, then waits for it to
 * end. Those handles are listed once each, flagged inheritable and passed in a process attribute
 * list, which must stay alive until CreateProcessW returns. The process and thread handles close
 * on every way out.
 */
#include "child_process.h"

#include "system_error.h"
#include "unique_handle.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// An attribute list that restricts handle inheritance to the given handles.
class InheritedHandleList {
public:
    bool Initialize(std::vector<HANDLE> handles)
    {
        // The attribute list points at this array instead of copying it, so the array is kept as a
        // member for as long as the list lives.
        handles_ = std::move(handles);
        SIZE_T size = 0;
        // With a null list this call only reports the bytes needed and fails by design, so its
        // result is ignored; the second call builds the list in that storage.
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<unsigned char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            storage_.reset();
            return false;
        }
        list_ = list;
        // With no handles, nothing is added, and CreateProcessW is told to pass on no handles at
        // all.
        if (handles_.empty()) {
            return true;
        }
        return UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                         handles_.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    }

    ~InheritedHandleList()
    {
        if (list_ != nullptr) {
            DeleteProcThreadAttributeList(list_);
        }
    }

    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::unique_ptr<unsigned char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

bool IsUsableHandle(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

bool RunAndWait(const std::wstring& programPath, const std::wstring& commandLine, DWORD& exitCode,
                std::wstring& errorText)
{
    const std::wstring failurePrefix = L"menjalankan " + programPath + L": ";

    // The child gets the very handles of this process; they only need to be marked
    // inheritable, and only they are passed on.
    const HANDLE standardHandles[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                      GetStdHandle(STD_ERROR_HANDLE)};
    std::vector<HANDLE> inherited;
    for (HANDLE handle : standardHandles) {
        // Input, output and error are often one and the same console handle; it is listed only
        // once.
        if (!IsUsableHandle(handle) || std::find(inherited.begin(), inherited.end(), handle) != inherited.end()) {
            continue;
        }
        if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
            // Console pseudo-handles of older systems cannot be flagged; they reach
            // the child through the shared console anyway.
            continue;
        }
        inherited.push_back(handle);
    }

    InheritedHandleList attributes;
    if (!attributes.Initialize(inherited)) {
        errorText = failurePrefix + SystemErrorText(GetLastError());
        return false;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    // The child gets the three handles as they were obtained, including any that could not be
    // flagged.
    startup.StartupInfo.hStdInput = standardHandles[0];
    startup.StartupInfo.hStdOutput = standardHandles[1];
    startup.StartupInfo.hStdError = standardHandles[2];
    startup.lpAttributeList = attributes.Get();

    // CreateProcessW may write into the command-line buffer, so it gets a modifiable copy.
    std::wstring mutableCommandLine = commandLine;
    PROCESS_INFORMATION process{};
    // EXTENDED_STARTUPINFO_PRESENT makes CreateProcessW read the attribute list from the larger
    // structure. Inheritance is turned on only when there is a handle to pass on.
    if (!CreateProcessW(programPath.c_str(), mutableCommandLine.data(), nullptr, nullptr, !inherited.empty(),
                        EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &process)) {
        errorText = failurePrefix + SystemErrorText(GetLastError());
        return false;
    }
    UniqueHandle processHandle(process.hProcess);
    UniqueHandle threadHandle(process.hThread);

    // Any wait result other than the process ending is reported as a failure, and no exit code is
    // read then.
    if (WaitForSingleObject(processHandle.Get(), INFINITE) != WAIT_OBJECT_0) {
        errorText = failurePrefix + SystemErrorText(GetLastError());
        return false;
    }
    if (!GetExitCodeProcess(processHandle.Get(), &exitCode)) {
        errorText = failurePrefix + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}
