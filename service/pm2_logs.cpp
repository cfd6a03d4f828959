/*
 * Keeps PM2's logs and the host's log within bounds. TurnOver copies pm2.log into its .1 copy and
 * empties it once it passes kTurnOverAt, and renames each such .log file of PM2's logs folder to
 * its .1 copy, copying and emptying where the rename fails; servicesLogsMoved tells the caller a
 * renamed file may still have its writer. Then, while all these files and copies together pass
 * kLargestTotal, the largest non-empty .1 copy is emptied. A failure does not stop the rest; the
 * text of the first is returned.
 */
#include "pm2_logs.h"

#include "system_error.h"
#include "unique_handle.h"

#include <string_view>
#include <vector>

namespace {

// One kept copy per log: each turn over replaces the last.
const wchar_t kKeptCopySuffix[] = L".1";

struct LogFile {
    std::wstring path;
    ULONGLONG size = 0;
};

bool EndsWith(std::wstring_view text, std::wstring_view end)
{
    // Compared without case: APP.LOG ends with .log.
    return text.size() >= end.size() &&
           CompareStringOrdinal(text.data() + text.size() - end.size(), static_cast<int>(end.size()), end.data(),
                                static_cast<int>(end.size()), TRUE) == CSTR_EQUAL;
}

ULONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        // A missing file counts as 0 bytes, so it never turns over and adds nothing to the total.
        return 0;
    }
    return static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow;
}

// The files of a folder, with their sizes.
std::vector<LogFile> FilesIn(const std::wstring& folder)
{
    // Not recursive; folders, . and .. among them, are skipped, and a missing folder gives none.
    std::vector<LogFile> files;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return files;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            files.push_back({folder + L"\\" + found.cFileName,
                             static_cast<ULONGLONG>(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return files;
}

// Opened as the writers have it open: reading, writing and removal shared.
UniqueHandle OpenShared(const std::wstring& path, DWORD access, DWORD disposition)
{
    return UniqueHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Empty(const std::wstring& path, std::wstring& errorText)
{
    // A writer that appends goes on at the new end.
    const UniqueHandle file = OpenShared(path, GENERIC_WRITE, TRUNCATE_EXISTING);
    if (!file.IsValid()) {
        errorText = L"mengosongkan " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    return true;
}

// The log's lines so far into its kept copy, and the log emptied.
bool CopyAndEmpty(const std::wstring& path, std::wstring& errorText)
{
    const UniqueHandle source = OpenShared(path, GENERIC_READ, OPEN_EXISTING);
    // CREATE_ALWAYS starts the copy over, dropping what it held before.
    const UniqueHandle copy = OpenShared(path + kKeptCopySuffix, GENERIC_WRITE, CREATE_ALWAYS);
    if (!source.IsValid() || !copy.IsValid()) {
        errorText = L"menyalin " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(source.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            errorText = L"membaca " + path + L": " + SystemErrorText(GetLastError());
            return false;
        }
        if (read == 0) {
            break;
        }
        DWORD written = 0;
        if (!WriteFile(copy.Get(), buffer.data(), read, &written, nullptr) || written != read) {
            errorText = L"menulis " + path + kKeptCopySuffix + L": " + SystemErrorText(GetLastError());
            return false;
        }
    }
    return Empty(path, errorText);
}

}  // namespace

bool Pm2Logs::TurnOver(bool& servicesLogsMoved, std::wstring& errorText) const
{
    servicesLogsMoved = false;
    bool allKept = true;
    // Only the first failure's text is kept; allKept turns false at any.
    const auto keep = [&](bool done, const std::wstring& failure) {
        if (!done && allKept) {
            errorText = failure;
            allKept = false;
        }
    };

    std::wstring failure;
    const std::wstring pm2Log = settings_.pm2Home + L"\\pm2.log";
    if (FileSize(pm2Log) > kTurnOverAt) {
        keep(CopyAndEmpty(pm2Log, failure), failure);
    }
    const std::wstring servicesLogs = settings_.pm2Home + L"\\logs";
    for (const LogFile& log : FilesIn(servicesLogs)) {
        if (!EndsWith(log.path, L".log") || log.size <= kTurnOverAt) {
            continue;
        }
        if (MoveFileExW(log.path.c_str(), (log.path + kKeptCopySuffix).c_str(), MOVEFILE_REPLACE_EXISTING)) {
            servicesLogsMoved = true;
        } else {
            // A kept copy that PM2 still writes into is not replaced.
            keep(CopyAndEmpty(log.path, failure), failure);
        }
    }

    // Listed again so the renamed copies and the new sizes are counted; every file of the folder
    // counts, whatever its name.
    std::vector<LogFile> logs = FilesIn(servicesLogs);
    for (const std::wstring& path : {pm2Log, pm2Log + kKeptCopySuffix, settings_.logFile,
                                     settings_.logFile + kKeptCopySuffix}) {
        logs.push_back({path, FileSize(path)});
    }
    ULONGLONG total = 0;
    for (const LogFile& log : logs) {
        total += log.size;
    }
    // Only kept copies are emptied, largest first: were the limit 100 MB, a total of 120 with
    // copies of 30 and 15 empties the 30 MB copy, 90 remains and the loop ends; the logs
    // themselves are never touched, so the total may stay above the limit once no copy has bytes
    // left.
    while (total > kLargestTotal) {
        LogFile* largestCopy = nullptr;
        for (LogFile& log : logs) {
            if (EndsWith(log.path, kKeptCopySuffix) && log.size > 0 &&
                (largestCopy == nullptr || log.size > largestCopy->size)) {
                largestCopy = &log;
            }
        }
        if (largestCopy == nullptr) {
            break;
        }
        keep(Empty(largestCopy->path, failure), failure);
        // Subtracted even when emptying failed, so that copy is not picked again and the loop
        // ends.
        total -= largestCopy->size;
        largestCopy->size = 0;
    }
    return allKept;
}
