/*
 * Turns the class's SDDL text into a security descriptor, which the destructor frees with
 * LocalFree, and points the creation attributes at it; Build must succeed before Attributes is
 * handed to any creation call.
 */
#include "admin_only_security.h"

#include "system_error.h"

#include <sddl.h>

AdminOnlySecurity::~AdminOnlySecurity()
{
    if (descriptor_ != nullptr) {
        LocalFree(descriptor_);
    }
}

bool AdminOnlySecurity::Build(std::wstring& errorText)
{
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSddl, SDDL_REVISION_1, &descriptor_, nullptr)) {
        errorText = L"ConvertStringSecurityDescriptorToSecurityDescriptor: " + SystemErrorText(GetLastError());
        // After a failed conversion nothing is kept, so the destructor frees nothing.
        descriptor_ = nullptr;
        return false;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
}
