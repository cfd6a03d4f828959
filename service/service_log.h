#pragma once

#include <string>
#include <string_view>

// The host's own log: one line per event (PM2 started, ended, started again),
// each with its local date and time, as UTF-8. A log that has grown past a
// megabyte is kept as <log>.1, replacing an older one, and a new one begun.
// The file is opened for each line, so that it can be read, copied or removed
// while the service runs.
class ServiceLog {
public:
    explicit ServiceLog(std::wstring path) : path_(std::move(path)) {}
    void Write(std::wstring_view line) const;

private:
    std::wstring path_;
};
