/*
 * Checks what one installer run left behind. InstallerEventsSince gathers the installer's events
 * reported after a log mark. ReportedTheRun requires exactly one such event, matching the expected
 * ID, type, strings and rendered text, then compares the installation record's values and value
 * names with the expectation. Every failure message carries the same dump of events and record,
 * built once before any check, and the last check makes sure neither the account nor the token
 * appears in that dump or in the event's text.
 */
#include "run_report_check.h"

#include "credential_traces.h"
#include "event_messages.h"
#include "test_paths.h"

namespace {

// A moment for the event of a program that has just ended to reach the
// prefix's debug log.
const DWORD kEventArrivesWithin = 10000;

// Zero-pads each field so UtcNow's stamps all have one length, e.g. 7 becomes "07" while 12 stays
// "12".
std::string TwoDigits(unsigned value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The record's values: the run's, and the service's folder that the run took
// over as the service's own.
const std::vector<std::wstring> kRecordValueNames = {L"InstallerVersion", L"LastRunOutcome", L"LastRunTime",
                                                     L"ServiceCommit",    L"ServiceFolder",  L"ServiceVersion"};

// The names come in the container's own iteration order, and ReportedTheRun compares the result as
// a whole vector, so the record must yield exactly the names of kRecordValueNames, in that order,
// with none extra or missing.
std::vector<std::wstring> NamesOf(const CashierPc::RegistryValues& values)
{
    std::vector<std::wstring> names;
    for (const auto& [name, value] : values) {
        names.push_back(name);
    }
    return names;
}

}  // namespace

std::string UtcNow()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // Because month, day, hour, minute and second are padded, every stamp has the same length and
    // plain string comparison orders the stamps as times, which ReportedTheRun relies on.
    return std::to_string(now.wYear) + "-" + TwoDigits(now.wMonth) + "-" + TwoDigits(now.wDay) + "T" +
           TwoDigits(now.wHour) + ":" + TwoDigits(now.wMinute) + ":" + TwoDigits(now.wSecond) + "Z";
}

bool HoldsTheCredentials(const std::string& text)
{
    // For the token, any trace TracesIn reports counts; the account must appear as its UTF-8 text.
    return Contains(text, Utf8(CashierPc::kUser)) || !TracesIn(text, Utf8(CashierPc::kToken)).empty();
}

std::vector<ReportedEvent> InstallerEventsSince(ULONGLONG mark)
{
    std::vector<ReportedEvent> events;
    for (const ReportedEvent& event :
         CashierPc::EventsSince(mark, event::kFirstOfTheInstaller, event::kLastOfTheInstaller, kEventArrivesWithin)) {
        // EventsSince is given the installer's ID range, yet each ID is checked again here, so
        // events outside that range never reach the caller.
        if (event.EventId() >= event::kFirstOfTheInstaller && event.EventId() <= event::kLastOfTheInstaller) {
            events.push_back(event);
        }
    }
    return events;
}

::testing::AssertionResult ReportedTheRun(ULONGLONG mark, const std::string& startedAt,
                                          const ExpectedRunReport& expected)
{
    const std::vector<ReportedEvent> events = InstallerEventsSince(mark);
    CashierPc::RegistryValues record = CashierPc::InstallationRecord();
    // The dump is built before any check so that each failure below can print everything that was
    // found.
    std::string seen = EventsText(events) + "--- the record ---\n";
    for (const auto& [name, value] : record) {
        seen += Utf8(name) + " = " + Utf8(value) + "\n";
    }
    // Zero events fail here as much as two or more do.
    if (events.size() != 1) {
        return ::testing::AssertionFailure() << events.size() << " events of the installer, not one\n" << seen;
    }
    const ReportedEvent& reported = events[0];
    std::vector<std::string> strings;
    for (const std::wstring& text : reported.strings) {
        strings.push_back(Utf8(text));
    }
    const std::string text = Utf8(EventText(reported));
    if (reported.EventId() != expected.eventId || reported.type != expected.eventType ||
        strings != expected.eventStrings || text != expected.eventText) {
        return ::testing::AssertionFailure() << "another event than " << expected.eventId << " of type "
                                             << expected.eventType << " \"" << expected.eventText << "\"\n"
                                             << "its text: \"" << text << "\"\n" << seen;
    }
    // LastRunTime must have startedAt's length and lie between startedAt and the current UtcNow();
    // with fixed-width UTC stamps, string order is time order.
    const std::string time = Utf8(record[L"LastRunTime"]);
    if (Utf8(record[L"InstallerVersion"]) != Utf8(kProjectVersion) || Utf8(record[L"LastRunOutcome"]) != expected.outcome ||
        Utf8(record[L"ServiceVersion"]) != expected.serviceVersion ||
        Utf8(record[L"ServiceCommit"]) != expected.serviceCommit || time.size() != startedAt.size() ||
        time < startedAt || time > UtcNow() || NamesOf(record) != kRecordValueNames) {
        return ::testing::AssertionFailure() << "another record than " << expected.outcome << ", "
                                             << expected.serviceVersion << ", " << expected.serviceCommit
                                             << " from " << startedAt << " on\n" << seen;
    }
    // The rendered event text is searched along with the dump of strings and record.
    if (HoldsTheCredentials(seen + text)) {
        return ::testing::AssertionFailure() << "the credentials are in the run's report\n" << seen;
    }
    return ::testing::AssertionSuccess();
}
