#pragma once

// The Windows service that keeps the receipt printer service running: its name
// in the service manager, and where its settings are kept.
inline constexpr wchar_t kServiceName[] = L"zembrali";
inline constexpr wchar_t kServiceParametersKey[] = L"SYSTEM\\CurrentControlSet\\Services\\zembrali\\Parameters";
// The job object of the running service, which holds PM2's daemon and every
// process it runs: named in the global namespace after the service's process
// id, so that an administrator's program can ask whether the process behind
// PM2's pipes is the service's. A job lives on until the last process that was
// in it is gone, so that each start of the service has a name of its own.
inline constexpr wchar_t kServiceJobNamePrefix[] = L"Global\\zembrali-pm2-";
