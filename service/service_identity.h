#pragma once

// The Windows service that keeps the receipt printer service running: its name
// in the service manager, and where its settings are kept.
inline constexpr wchar_t kServiceName[] = L"zembrali";
inline constexpr wchar_t kServiceParametersKey[] = L"SYSTEM\\CurrentControlSet\\Services\\zembrali\\Parameters";
