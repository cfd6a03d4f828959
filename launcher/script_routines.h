#pragma once

#include <string_view>

// The script's two routines, exactly the bytes of their source files; generated
// at build time. The script calls them from the folder it runs in.
//   verified_download.bat: a file of the starting folder or a download, checked
//     against its SHA-256 digest in the launcher's folder, where it then runs;
//   admin_only_folder.bat: a folder that only the administrators and the system
//     may change.
std::string_view EmbeddedVerifiedDownloadScript();
std::string_view EmbeddedAdminOnlyFolderScript();
