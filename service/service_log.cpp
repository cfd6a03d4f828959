/*
 * Each Write checks the log's size, moves a log past kLargestLog to <log>.1, then opens or creates
 * the log for appending, writes the time stamp, the line and CRLF as UTF-8, and closes it again.
 * Write reports no failure of the move, the open or the write.
 */
#include "service_log.h"

#include "number_text.h"
#include "unique_handle.h"
#include "utf8_text.h"

#include <windows.h>

namespace {

const LONGLONG kLargestLog = 1024 * 1024;

std::wstring TwoDigits(unsigned long value)
{
    std::wstring digits = DecimalDigits(value);
    // Pads to two digits for the stamp: 7 becomes 07, and 12 stays 12.
    return digits.size() < 2 ? L"0" + digits : digits;
}

std::wstring LocalTimeStamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return DecimalDigits(now.wYear) + L"-" + TwoDigits(now.wMonth) + L"-" + TwoDigits(now.wDay) + L" " +
           TwoDigits(now.wHour) + L":" + TwoDigits(now.wMinute) + L":" + TwoDigits(now.wSecond);
}

}  // namespace

void ServiceLog::Write(std::wstring_view line) const
{
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &attributes) &&
        (static_cast<LONGLONG>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow) > kLargestLog) {
        MoveFileExW(path_.c_str(), (path_ + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    // FILE_APPEND_DATA puts every write at the end of the file, and the share modes let others
    // read, write or delete the file while it is open.
    UniqueHandle file(CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        return;
    }
    const std::string bytes = Utf8Bytes(LocalTimeStamp() + L" " + std::wstring(line) + L"\r\n");
    DWORD written = 0;
    WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
