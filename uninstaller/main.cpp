// The removal of the installation, which its entry in Apps & features names
// ("zembrali-uninstall.exe", and "zembrali-uninstall.exe /quiet" for a
// deployment tool): stops and deletes the Windows service zembrali, removes the
// service folder C:\app-folder with any -new, -old or -failed beside it, the
// service's own folder (the host's program, PM2 and its home, this program) and what the
// installation wrote in the registry (its record, the Event Log source, the
// entry). It keeps Node.js, Git and the printer's driver, which other programs
// may use. It ends with one line: what it removed, or what it could not remove.
// Exit status 0 when everything is removed, 1 otherwise.

#include "administrator_rights.h"
#include "close_prompt.h"
#include "console_output.h"
#include "number_text.h"
#include "own_program.h"
#include "own_program_path.h"
#include "registry_removal.h"
#include "service_removal.h"
#include "tree_removal.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const wchar_t kNoAdministratorRights[] =
    L"\u274C Penghapus zembrali harus dijalankan sebagai Administrator: klik kanan, pilih \"Run as administrator\", "
    L"lalu jalankan lagi. Belum ada yang dihapus dari PC ini.";
const wchar_t kRemoving[] = L"Menghapus instalasi service printer struk zembrali...";
const wchar_t kKept[] = L"Node.js, Git dan driver printer tidak dihapus, karena program lain bisa memakainya.";
const wchar_t kServiceNotRemoved[] = L"\u274C Service Windows zembrali tidak bisa dihentikan dan dihapus: ";
const wchar_t kNothingRemovedYet[] = L". Belum ada file yang dihapus; jalankan penghapus lagi.";
const wchar_t kLeftPrefix[] = L"\u274C Tidak bisa dihapus, karena masih dipakai program lain: ";
const wchar_t kLeftSuffix[] = L". Tutup program itu, lalu jalankan penghapus lagi.";
const wchar_t kServiceFolderName[] = L"zembrali";

// The service folder and the folders beside it that a run leaves for a while.
const wchar_t* const kServiceFolders[] = {L"C:\\app-folder", L"C:\\app-folder-new", L"C:\\app-folder-old",
                                         L"C:\\app-folder-failed"};
// The installation's record, its Event Log source and its entry in Apps & features.
const std::vector<std::wstring> kRegistryKeys = {
    L"SOFTWARE\\zembrali",
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\zembrali",
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\zembrali",
};
// At most this many of what stays are named; the rest are counted.
const std::size_t kNamedAtMost = 3;

bool EndsWithFolderName(const std::wstring& folder, const wchar_t* name)
{
    const std::size_t separator = folder.find_last_of(L'\\');
    return separator != std::wstring::npos &&
           CompareStringOrdinal(folder.c_str() + separator + 1, -1, name, -1, TRUE) == CSTR_EQUAL;
}

std::wstring LeftLine(const std::vector<std::wstring>& left)
{
    std::wstring names;
    for (std::size_t index = 0; index < left.size() && index < kNamedAtMost; ++index) {
        names += (index == 0 ? L"" : L", ") + left[index];
    }
    if (left.size() > kNamedAtMost) {
        names += L" dan " + DecimalDigits(static_cast<unsigned long>(left.size() - kNamedAtMost)) + L" lainnya";
    }
    return kLeftPrefix + names + kLeftSuffix;
}

std::wstring RemovedLine(const std::wstring& serviceHome)
{
    return L"\u2705 Instalasi zembrali dihapus: service Windows zembrali, PM2 dan folder " + serviceHome +
           L", C:\\app-folder, catatan instalasi, sumber Event Log, dan entri Apps & features.";
}

// Ends the run with its last line; a window of its own waits for Enter first,
// unless the removal runs quietly.
int End(const std::wstring& line, int exitCode, bool quiet)
{
    WriteStandardOutputLine(line);
    if (!quiet) {
        HoldConsoleOpenIfOwned();
    }
    return exitCode;
}

}  // namespace

int wmain(int argumentCount, wchar_t** arguments)
{
    const bool quiet = argumentCount == 2 && CompareStringOrdinal(arguments[1], -1, L"/quiet", -1, TRUE) == CSTR_EQUAL;
    if (!RunsWithAdministratorRights()) {
        return End(kNoAdministratorRights, 1, quiet);
    }
    std::wstring errorText;
    std::wstring program;
    std::wstring serviceHome;
    if (!ReadOwnProgram(program, serviceHome, errorText)) {
        return End(L"\u274C " + errorText, 1, quiet);
    }
    // It removes the folder it lies in: only the service's own.
    if (!EndsWithFolderName(serviceHome, kServiceFolderName)) {
        return End(L"\u274C Penghapus zembrali hanya bekerja dari folder service zembrali, bukan dari " + serviceHome +
                       L". Belum ada yang dihapus dari PC ini.",
                   1, quiet);
    }
    // No folder about to go is this program's current one.
    wchar_t system[MAX_PATH];
    if (GetSystemDirectoryW(system, MAX_PATH) > 0) {
        SetCurrentDirectoryW(system);
    }
    WriteStandardOutputLine(kRemoving);

    if (!StopAndDeleteTheService(errorText)) {
        return End(kServiceNotRemoved + errorText + kNothingRemovedYet, 1, quiet);
    }
    std::vector<std::wstring> left;
    for (const wchar_t* folder : kServiceFolders) {
        RemoveFolder(folder, {}, left);
    }
    RemoveFolder(serviceHome, program, left);
    // What stays keeps its entry, so that the removal can run again.
    if (left.empty()) {
        RemoveRegistryKeys(kRegistryKeys, left);
    }
    if (left.empty()) {
        if (!MoveOwnProgramOutOfItsFolder(program, serviceHome, errorText)) {
            left.push_back(errorText);
        } else if (!RemoveDirectoryW(serviceHome.c_str())) {
            left.push_back(serviceHome);
        }
    }
    WriteStandardOutputLine(kKept);
    if (!left.empty()) {
        return End(LeftLine(left), 1, quiet);
    }
    return End(RemovedLine(serviceHome), 0, quiet);
}
