#pragma once

#include <windows.h>

#include <string>

// The security of a folder that only the administrators and the system may
// change, or even read: owner Administrators, and a protected access list
// (nothing inherited from the folder above) that gives full control to SYSTEM
// and the Administrators alone, inherited by everything made inside it. Built
// from its SDDL text; owns the descriptor.
class AdminOnlySecurity {
public:
    // SDDL: O:BA owner; D:P protected list; OICI inherited by files and folders.
    static constexpr const wchar_t* kSddl = L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

    AdminOnlySecurity() = default;
    ~AdminOnlySecurity();
    AdminOnlySecurity(const AdminOnlySecurity&) = delete;
    AdminOnlySecurity& operator=(const AdminOnlySecurity&) = delete;

    // Returns false and an error text that names the conversion and the reason.
    bool Build(std::wstring& errorText);

    PSECURITY_DESCRIPTOR Descriptor() const { return descriptor_; }
    // For CreateDirectoryW and CreateFileW; not inheritable.
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};
