/*
 * Parses the outcome file the script leaves: reads at most 4096 bytes, decodes them as UTF-8, and
 * splits them into name=value lines that fill a RunOutcome. A later line with the same name
 * overrides an earlier one. The outcome kind is settled only after all lines are read, and a run
 * still counted as failed then loses its version and commit.
 */
#include "run_outcome.h"

#include "system_error.h"
#include "unique_handle.h"

#include <windows.h>

#include <string_view>

namespace {

// The script writes a few short lines.
const DWORD kLargestOutcomeFile = 4096;

// The first call measures and the second converts. Empty input, or input that gives no characters,
// returns empty text, which then yields no lines.
std::wstring WideText(std::string_view bytes)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

bool IsCommit(const std::wstring& text)
{
    // Only lowercase digits are accepted, so an uppercase commit is dropped.
    if (text.size() != 40) {
        return false;
    }
    for (const wchar_t character : text) {
        if (!((character >= L'0' && character <= L'9') || (character >= L'a' && character <= L'f'))) {
            return false;
        }
    }
    return true;
}

// A version as package.json gives it: printable, and short.
bool IsVersion(const std::wstring& text)
{
    if (text.empty() || text.size() > 64) {
        return false;
    }
    for (const wchar_t character : text) {
        // Rejects control characters below space, such as a tab, and DEL.
        if (character < L' ' || character == 0x7F) {
            return false;
        }
    }
    return true;
}

void TakeLine(const std::wstring& line, RunOutcome& outcome, std::wstring& kind)
{
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) {
        return;
    }
    const std::wstring name = line.substr(0, equals);
    const std::wstring value = line.substr(equals + 1);
    // Only a single digit from 0 to 5 is taken; "6" or "10" leaves the earlier step in place.
    if (name == L"step" && value.size() == 1 && value[0] >= L'0' && value[0] <= L'5') {
        outcome.step = value[0] - L'0';
    } else if (name == L"outcome") {
        kind = value;
    } else if (name == L"version") {
        // An invalid version or commit clears one taken from an earlier line instead of keeping
        // it.
        outcome.serviceVersion = IsVersion(value) ? value : L"";
    } else if (name == L"commit") {
        outcome.serviceCommit = IsCommit(value) ? value : L"";
    }
}

}  // namespace

bool ReadRunOutcome(const std::wstring& path, RunOutcome& outcome, std::wstring& errorText)
{
    // Reset so that nothing from an earlier call survives a failed read.
    outcome = RunOutcome{};
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        errorText = L"membuka file " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    std::string bytes(kLargestOutcomeFile, '\0');
    DWORD read = 0;
    // One read of at most 4096 bytes; anything past that in the file is never seen.
    if (!ReadFile(file.Get(), bytes.data(), kLargestOutcomeFile, &read, nullptr)) {
        errorText = L"membaca file " + path + L": " + SystemErrorText(GetLastError());
        return false;
    }
    bytes.resize(read);

    std::wstring kind;
    const std::wstring text = WideText(bytes);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring line = text.substr(start, end - start);
        // Trailing CR and spaces are cut, so CRLF lines parse. For example, "step=3\r" becomes
        // "step=3".
        while (!line.empty() && (line.back() == L'\r' || line.back() == L' ')) {
            line.pop_back();
        }
        TakeLine(line, outcome, kind);
        // On the last line, end equals the size, so start moves past it and the loop stops.
        start = end + 1;
    }
    // A missing or unrecognised outcome name leaves the kind as kFailed.
    if (kind == L"installed") {
        outcome.kind = RunOutcome::Kind::kInstalled;
    } else if (kind == L"updated") {
        outcome.kind = RunOutcome::Kind::kUpdated;
    } else if (kind == L"rolled-back") {
        outcome.kind = RunOutcome::Kind::kRolledBack;
    }
    if (outcome.kind == RunOutcome::Kind::kFailed) {
        outcome.serviceVersion.clear();
        outcome.serviceCommit.clear();
    }
    return true;
}
