#include "reported_events.h"

#include "standin.h"
#include "test_pc.h"

#include <cstdlib>
#include <map>

namespace {

// Source names are appended straight to this key, hence its trailing backslash.
const wchar_t kSourcesKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

std::wstring DebugLogPath()
{
    const std::wstring unixPath = standin::EnvironmentValue(L"TEST_WINE_DEBUG_LOG");
    if (unixPath.empty()) {
        return {};
    }
    // A Unix path such as /tmp/wine.log becomes Z:\tmp\wine.log. With the variable unset the path
    // is empty, no file opens and no events are found.
    std::wstring path = L"Z:" + unixPath;
    for (wchar_t& character : path) {
        if (character == L'/') {
            character = L'\\';
        }
    }
    return path;
}

// The bytes of the debug log from the offset on; another process may write it
// meanwhile.
std::string DebugLogFrom(ULONGLONG offset)
{
    const std::wstring path = DebugLogPath();
    // The wide sharing lets the log be read while another process still writes to it. A log that
    // cannot be opened gives no bytes.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string bytes;
    LARGE_INTEGER start{};
    start.QuadPart = static_cast<LONGLONG>(offset);
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        char buffer[65536];
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            bytes.append(buffer, read);
        }
    }
    CloseHandle(file);
    return bytes;
}

// The text that Wine's debugstr_w wrote: L"...", with \n \r \t \" \\ and a
// backslash with four hexadecimal digits for any other character outside
// printable ASCII; a long one is cut off with "..." after its closing quote.
std::wstring DecodedDebugString(const std::string& written)
{
    std::wstring text;
    // Text that is not in the L"..." form is taken as UTF-8 as it stands.
    if (written.rfind("L\"", 0) != 0) {
        return standin::FromUtf8(written);
    }
    // Stops at the first unescaped quote, so the "..." of a cut-off string is dropped.
    for (std::size_t at = 2; at < written.size() && written[at] != '"'; ++at) {
        // A backslash at the very end is kept as written.
        if (written[at] != '\\' || at + 1 >= written.size()) {
            text.push_back(static_cast<unsigned char>(written[at]));
            continue;
        }
        const char escaped = written[++at];
        switch (escaped) {
        case 'n': text.push_back(L'\n'); break;
        case 'r': text.push_back(L'\r'); break;
        case 't': text.push_back(L'\t'); break;
        case '"': text.push_back(L'"'); break;
        case '\\': text.push_back(L'\\'); break;
        default:
            // Any other escape is four hexadecimal digits: "\00e9" gives U+00E9. Adding 3 moves
            // past the digits after the first, and the loop's increment moves past the last.
            text.push_back(static_cast<wchar_t>(std::strtoul(written.substr(at, 4).c_str(), nullptr, 16)));
            at += 3;
        }
    }
    return text;
}

// "0024:fixme:advapi:ReportEventW (...)": the thread, the class and channel,
// and what follows the function's name.
struct DebugLine {
    std::string thread, kind, function, rest;
};

bool ParseDebugLine(const std::string& line, DebugLine& parsed)
{
    std::size_t fields[3];
    std::size_t from = 0;
    for (std::size_t& field : fields) {
        field = line.find(':', from);
        if (field == std::string::npos) {
            return false;
        }
        from = field + 1;
    }
    const std::size_t space = line.find(' ', fields[2]);
    parsed.thread = line.substr(0, fields[0]);
    parsed.kind = line.substr(fields[0] + 1, fields[2] - fields[0] - 1);
    parsed.function = line.substr(fields[2] + 1, space == std::string::npos ? std::string::npos : space - fields[2] - 1);
    parsed.rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    return true;
}

// The arguments of the fixme line of ReportEventW, as Wine prints them:
// "(handle,0xtype,0xcategory,0xid,sid,0xcount,...): stub".
bool ParseReportArguments(const std::string& rest, ReportedEvent& event, unsigned long& count)
{
    if (rest.empty() || rest[0] != '(') {
        return false;
    }
    // Split at commas after the '(': field 1 is the type, 3 the id and 5 the string count, all
    // written with 0x, which base 16 accepts.
    const std::vector<std::wstring> fields = standin::SplitFields(standin::FromUtf8(rest.substr(1)), L',');
    if (fields.size() < 6) {
        return false;
    }
    event.type = static_cast<WORD>(std::wcstoul(fields[1].c_str(), nullptr, 16));
    event.id = static_cast<DWORD>(std::wcstoul(fields[3].c_str(), nullptr, 16));
    count = std::wcstoul(fields[5].c_str(), nullptr, 16);
    return true;
}

}  // namespace

ULONGLONG EventLogMark()
{
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExW(DebugLogPath().c_str(), GetFileExInfoStandard, &attributes)) {
        return 0;
    }
    // The size in bytes is the offset at which a later read starts. A missing log gives 0, so the
    // log would be read from its start.
    return (static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
}

std::vector<ReportedEvent> EventsReportedSince(ULONGLONG mark)
{
    // Kept for each thread, because the lines of different threads interleave in the log and an
    // event's strings arrive after its report line.
    struct Pending {
        ReportedEvent event;
        unsigned long stringsLeft = 0;
        bool open = false;
    };
    std::vector<ReportedEvent> events;
    std::map<std::string, std::wstring> sourceOfThread;
    std::map<std::string, Pending> pendingOfThread;
    // Records the open event as it stands and resets the slot. It runs whenever a new report or
    // registration begins, so an event with fewer strings than announced is still kept.
    const auto close = [&](Pending& pending) {
        if (pending.open) {
            events.push_back(pending.event);
            pending = Pending{};
        }
    };
    for (const std::string& line : standin::SplitLines(DebugLogFrom(mark))) {
        DebugLine parsed;
        if (!ParseDebugLine(line.back() == '\r' ? line.substr(0, line.size() - 1) : line, parsed)) {
            continue;
        }
        Pending& pending = pendingOfThread[parsed.thread];
        if (parsed.kind == "fixme:advapi" && parsed.function == "RegisterEventSourceW") {
            close(pending);
            const std::size_t open = parsed.rest.find("L\"");
            sourceOfThread[parsed.thread] =
                open == std::string::npos ? L"" : DecodedDebugString(parsed.rest.substr(open));
        } else if (parsed.kind == "fixme:advapi" && parsed.function == "ReportEventW") {
            close(pending);
            pending.event.source = sourceOfThread[parsed.thread];
            pending.open = ParseReportArguments(parsed.rest, pending.event, pending.stringsLeft);
            // An event without strings is complete at once.
            if (pending.open && pending.stringsLeft == 0) {
                close(pending);
            }
        } else if (parsed.function == "ReportEventW" && parsed.kind.size() > 9 &&
                   parsed.kind.compare(parsed.kind.size() - 9, 9, ":eventlog") == 0 && pending.open) {
            pending.event.strings.push_back(DecodedDebugString(parsed.rest));
            if (--pending.stringsLeft == 0) {
                close(pending);
            }
        } else if (parsed.kind == "fixme:advapi" && parsed.function == "DeregisterEventSource") {
            close(pending);
        }
    }
    // Events still open at the log's end are kept with the strings seen so far.
    for (auto& [thread, pending] : pendingOfThread) {
        close(pending);
    }
    return events;
}

std::wstring EventMessageFile(const std::wstring& source)
{
    wchar_t file[1024];
    // RegGetValueW takes the size in bytes, not in characters.
    DWORD size = sizeof file;
    // A REG_EXPAND_SZ value comes expanded, as a REG_SZ.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, (std::wstring(kSourcesKey) + source).c_str(), L"EventMessageFile",
                     RRF_RT_REG_SZ, nullptr, file, &size) != ERROR_SUCCESS) {
        return {};
    }
    return file;
}

std::wstring EventText(const ReportedEvent& event)
{
    const std::wstring messageFile = EventMessageFile(event.source);
    if (messageFile.empty()) {
        return {};
    }
    const HMODULE module =
        LoadLibraryExW(messageFile.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return {};
    }
    // With FORMAT_MESSAGE_ARGUMENT_ARRAY the inserts are an array of pointers, so %1 takes the
    // first string. The pointers stay valid because the event owns the strings for the whole call.
    std::vector<DWORD_PTR> inserts;
    for (const std::wstring& text : event.strings) {
        inserts.push_back(reinterpret_cast<DWORD_PTR>(text.c_str()));
    }
    wchar_t* formatted = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, event.id,
        0, reinterpret_cast<LPWSTR>(&formatted), 0, reinterpret_cast<va_list*>(inserts.data()));
    std::wstring text = length > 0 ? std::wstring(formatted, length) : std::wstring();
    LocalFree(formatted);
    FreeLibrary(module);
    // Trailing line breaks of the formatted message are dropped.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) {
        text.pop_back();
    }
    return text;
}

std::string EventsText(const std::vector<ReportedEvent>& events)
{
    std::string text = "--- events reported ---\n";
    for (const ReportedEvent& event : events) {
        // One line for each event: source, id, type and then each string in brackets.
        text += Utf8(event.source) + " " + std::to_string(event.EventId()) + " type " + std::to_string(event.type) + ":";
        for (const std::wstring& string : event.strings) {
            text += " [" + Utf8(string) + "]";
        }
        text += "\n";
    }
    return text;
}
