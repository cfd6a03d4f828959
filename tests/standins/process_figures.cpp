/*
 * Answers PowerShell's query for process figures. The joined arguments must read -c gwmi
 * win32_process -Filter '<clause>', then a fixed select and format-table, where the clause is
 * ProcessId=N terms joined by ' or '. IsProcessFiguresQuery accepts just the argument lists whose
 * clause parses. AnswerProcessFiguresQuery parses it again and prints one fixed-width row per
 * process that can still be opened, under a column header, or prints nothing when no row was
 * produced.
 */
#include "process_figures.h"

#include "standin.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cwchar>

namespace standin {

namespace {

const wchar_t kSelect[] = L"| select CreationDate,KernelModeTime,ParentProcessId,ProcessId,UserModeTime,WorkingSetSize";

// Arguments are joined with single spaces, so the match below does not depend on how the caller
// split the text into words.
std::wstring Joined(const std::vector<std::wstring>& arguments)
{
    std::wstring text;
    for (const std::wstring& argument : arguments) {
        text += (text.empty() ? L"" : L" ") + argument;
    }
    return text;
}

// The process ids of "'ProcessId=1 or ProcessId=2'", or none when the clause
// has another form.
std::vector<DWORD> ProcessIds(const std::wstring& text)
{
    const std::wstring head = L"-c gwmi win32_process -Filter '";
    const std::wstring tail = std::wstring(L"' ") + kSelect + L" | format-table";
    // Example: "-c gwmi win32_process -Filter 'ProcessId=12 or ProcessId=7' | select … |
    // format-table" leaves the clause ProcessId=12 or ProcessId=7.
    if (text.rfind(head, 0) != 0 || text.size() < head.size() + tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        return {};
    }
    std::wstring clause = text.substr(head.size(), text.size() - head.size() - tail.size());
    std::vector<DWORD> ids;
    const std::wstring term = L"ProcessId=";
    const std::wstring separator = L" or ";
    for (;;) {
        if (clause.rfind(term, 0) != 0) {
            return {};
        }
        wchar_t* end = nullptr;
        const unsigned long id = std::wcstoul(clause.c_str() + term.size(), &end, 10);
        const std::size_t used = static_cast<std::size_t>(end - clause.c_str());
        // If wcstoul consumed nothing after ProcessId=, there were no digits, and the whole clause
        // is rejected.
        if (used == term.size()) {
            return {};
        }
        ids.push_back(static_cast<DWORD>(id));
        // Walk: ProcessId=12 or ProcessId=7 yields 12 and leaves " or ProcessId=7". The separator
        // is dropped, 7 is read, and the empty rest returns {12, 7}.
        clause = clause.substr(used);
        if (clause.empty()) {
            return ids;
        }
        if (clause.rfind(separator, 0) != 0) {
            return {};
        }
        clause = clause.substr(separator.size());
    }
}

unsigned long long Ticks(const FILETIME& time)
{
    // Joins the two 32-bit halves into one count of 100-nanosecond units.
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

DWORD ParentOf(DWORD pid)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD parent = 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // Scans the whole snapshot; a pid not found leaves the parent at 0.
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == pid) {
            parent = entry.th32ParentProcessID;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

// One row of the table, or nothing when the process is gone.
std::string Row(DWORD pid)
{
    // A process that has exited or cannot be opened gives no row and simply drops out of the
    // table.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr) {
        return {};
    }
    FILETIME creation{}, exit{}, kernel{}, user{};
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    const bool ok = GetProcessTimes(process, &creation, &exit, &kernel, &user) &&
                    K32GetProcessMemoryInfo(process, &memory, sizeof memory);
    CloseHandle(process);
    SYSTEMTIME created{};
    if (!ok || !FileTimeToSystemTime(&creation, &created)) {
        return {};
    }
    char row[256];
    // The creation time is converted to UTC without local adjustment, hence +000, and is written
    // as yyyymmddHHMMSS.ffffff, with milliseconds times 1000 as microseconds: 05:09:07.250 gives
    // …050907.250000+000. The other figures follow, right-aligned to the header's column widths.
    std::snprintf(row, sizeof row, "%04u%02u%02u%02u%02u%02u.%06u+000 %14llu %15lu %9lu %12llu %14llu\r\n",
                  created.wYear, created.wMonth, created.wDay, created.wHour, created.wMinute, created.wSecond,
                  created.wMilliseconds * 1000u, Ticks(kernel), ParentOf(pid), pid, Ticks(user),
                  static_cast<unsigned long long>(memory.WorkingSetSize));
    return row;
}

}  // namespace

bool IsProcessFiguresQuery(const std::vector<std::wstring>& arguments) { return !ProcessIds(Joined(arguments)).empty(); }

int AnswerProcessFiguresQuery(const std::vector<std::wstring>& arguments)
{
    std::string rows;
    for (const DWORD pid : ProcessIds(Joined(arguments))) {
        rows += Row(pid);
    }
    // When every requested process is gone, nothing is printed; the exit code is 0 either way.
    if (!rows.empty()) {
        WriteOut("\r\n"
                 "CreationDate              KernelModeTime ParentProcessId ProcessId UserModeTime WorkingSetSize\r\n"
                 "------------              -------------- --------------- --------- ------------ --------------\r\n" +
                 rows + "\r\n\r\n");
    }
    return 0;
}

}  // namespace standin
