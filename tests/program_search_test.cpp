// The launcher's search for cmd: its rules over PATH, PATHEXT and the current
// directory, on a disk that the test describes. The whole runs in
// launcher_test.cpp show the same rules end to end.

#include "case_name.h"
#include "program_search.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <utility>
#include <vector>

namespace {

// Compares ordinally and ignores case through the TRUE argument; the -1 lengths make both strings
// run to their null. Nothing is normalised, so "C:\tools" and "C:\tools\" count as different
// paths.
bool SamePath(const std::wstring& left, const std::wstring& right)
{
    return CompareStringOrdinal(left.c_str(), -1, right.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A disk with the files listed; two paths name one file when they are spelled
// alike (ignoring case) or are listed as a pair.
class ListedFiles final : public FileProbe {
public:
    // Both lists are taken by value and moved in, so each test copies a case's braced lists once.
    ListedFiles(std::vector<std::wstring> files, std::vector<std::pair<std::wstring, std::wstring>> links)
        : files_(std::move(files)), links_(std::move(links))
    {
    }

    // A path is a file only when it matches a listed entry exactly, apart from case. A relative
    // spelling such as "tools\cmd.exe" matches only that same spelling, never a path joined onto
    // kShop, and folders are never files.
    bool IsFile(const std::wstring& path) const override
    {
        for (const std::wstring& file : files_) {
            if (SamePath(file, path)) {
                return true;
            }
        }
        return false;
    }

    // A listed pair counts in both directions, so {shop, system} also answers for (system, shop).
    // Pairs are not chained: listing A-B and B-C does not make A the same file as C.
    bool AreSameFile(const std::wstring& left, const std::wstring& right) const override
    {
        if (SamePath(left, right)) {
            return true;
        }
        for (const auto& [one, other] : links_) {
            if ((SamePath(one, left) && SamePath(other, right)) || (SamePath(one, right) && SamePath(other, left))) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::wstring> files_;
    std::vector<std::pair<std::wstring, std::wstring>> links_;
};

// The fixed system folder that most cases put on PATH; kShop below is the current directory handed
// to every search.
const wchar_t kSystem[] = L"C:\\windows\\system32";
const wchar_t kShop[] = L"C:\\Users\\kasir\\Downloads";

// Each row sets either found or error; the test reads error only when found is nullptr. program
// defaults to "cmd", and only the row that tries "cmd.exe" overrides it.
struct SearchCase {
    const char* name;
    const wchar_t* path;
    const wchar_t* pathext;
    std::vector<std::wstring> files;
    std::vector<std::pair<std::wstring, std::wstring>> links;
    const wchar_t* found;  // the full path found, or nullptr
    const wchar_t* error;  // the error text when nothing may be run
    const wchar_t* program = L"cmd";
};

class TheSearchForCmd : public ::testing::TestWithParam<SearchCase> {};

TEST_P(TheSearchForCmd, FindsOnlyWhatThePathYieldsAbsolutely)
{
    const SearchCase& c = GetParam();
    // PATH, PATHEXT and the current directory go in that order; every case shares kShop as the
    // current directory.
    const SearchPlaces places{c.path, c.pathext, kShop};
    std::wstring found;
    std::wstring error;

    // The ListedFiles temporary binds to the FileProbe parameter and lives until the end of this
    // full expression, which covers the whole search.
    const bool ok = FindProgram(c.program, places, ListedFiles(c.files, c.links), found, error);

    // Example "TheFirstEntryThatHoldsItWins": C:\tools holds nothing and system32 holds cmd.exe,
    // so the search must stop there and never return C:\other\cmd.exe.
    if (c.found != nullptr) {
        EXPECT_TRUE(ok) << "error: " << ::testing::PrintToString(error);
        EXPECT_EQ(found, c.found);
    } else {
        EXPECT_FALSE(ok) << "found: " << ::testing::PrintToString(found);
        EXPECT_EQ(error, c.error);
    }
}

const std::wstring kSystemCmd = std::wstring(kSystem) + L"\\cmd.exe";
const std::wstring kShopCmd = std::wstring(kShop) + L"\\cmd.exe";

// Example "PathextOrderDecides": system32 holds both cmd.com and cmd.exe, and the expected answer
// is cmd.com because .COM comes first in PATHEXT. In "ADifferentOneInTheCurrentDirectory" the
// cmd.exe in kShop and the one in system32 are different files, so the search must refuse. Only in
// "TheSameFileReachedFromTheCurrentDirectoryAndFromPath", where the pair is listed as links, is
// the system32 path returned.
INSTANTIATE_TEST_SUITE_P(
    , TheSearchForCmd,
    ::testing::Values(
        SearchCase{"InTheSystemFolder", L"C:\\windows\\system32;C:\\windows", L".COM;.EXE;.BAT;.CMD",
                   {kSystemCmd}, {}, L"C:\\windows\\system32\\cmd.exe", nullptr},
        SearchCase{"TheFirstEntryThatHoldsItWins", L"C:\\tools;C:\\windows\\system32;C:\\other", L".EXE",
                   {kSystemCmd, L"C:\\other\\cmd.exe"}, {}, L"C:\\windows\\system32\\cmd.exe", nullptr},
        SearchCase{"EmptyEntriesAreSkipped", L";;C:\\windows\\system32;", L".EXE", {kSystemCmd}, {},
                   L"C:\\windows\\system32\\cmd.exe", nullptr},
        SearchCase{"AQuotedEntryKeepsItsSemicolon", L"\"C:\\Tools;2\";C:\\windows\\system32", L".EXE",
                   {L"C:\\Tools;2\\cmd.exe", kSystemCmd}, {}, L"C:\\Tools;2\\cmd.exe", nullptr},
        SearchCase{"AnEntryWithATrailingSeparator", L"C:\\windows\\system32\\", L".EXE", {kSystemCmd}, {},
                   L"C:\\windows\\system32\\cmd.exe", nullptr},
        SearchCase{"PathextWithoutDots", L"C:\\windows\\system32", L"COM;EXE", {kSystemCmd}, {},
                   L"C:\\windows\\system32\\cmd.exe", nullptr},
        SearchCase{"PathextOrderDecides", L"C:\\windows\\system32", L".COM;.EXE",
                   {kSystemCmd, L"C:\\windows\\system32\\cmd.com"}, {}, L"C:\\windows\\system32\\cmd.com", nullptr},
        SearchCase{"NoPathextMeansTheSystemsList", L"C:\\windows\\system32", L"",
                   {L"C:\\windows\\system32\\cmd.bat"}, {}, L"C:\\windows\\system32\\cmd.bat", nullptr},
        SearchCase{"ANameWithItsExtensionIsTriedAsItIs", L"C:\\windows\\system32", L".COM;.EXE",
                   {kSystemCmd, L"C:\\windows\\system32\\cmd.exe.com"}, {}, L"C:\\windows\\system32\\cmd.exe",
                   nullptr, L"cmd.exe"},
        SearchCase{"AUncEntryIsAbsolute", L"\\\\server\\share\\bin", L".EXE", {L"\\\\server\\share\\bin\\cmd.exe"},
                   {}, L"\\\\server\\share\\bin\\cmd.exe", nullptr},
        SearchCase{"ARelativeEntry", L"tools;C:\\windows\\system32", L".EXE", {L"tools\\cmd.exe", kSystemCmd}, {},
                   nullptr, L"cmd: hanya ditemukan relatif terhadap direktori saat ini (tools\\cmd.exe), tidak dijalankan"},
        SearchCase{"AnEntryRelativeToTheCurrentDrive", L"\\tools;C:\\windows\\system32", L".EXE",
                   {L"\\tools\\cmd.exe", kSystemCmd}, {}, nullptr,
                   L"cmd: hanya ditemukan relatif terhadap direktori saat ini (\\tools\\cmd.exe), tidak dijalankan"},
        SearchCase{"AnEntryRelativeToADrivesDirectory", L"C:tools;C:\\windows\\system32", L".EXE",
                   {L"C:tools\\cmd.exe", kSystemCmd}, {}, nullptr,
                   L"cmd: hanya ditemukan relatif terhadap direktori saat ini (C:tools\\cmd.exe), tidak dijalankan"},
        SearchCase{"OnlyInTheCurrentDirectory", L"C:\\windows", L".EXE", {kShopCmd}, {}, nullptr,
                   L"cmd: hanya ditemukan relatif terhadap direktori saat ini (C:\\Users\\kasir\\Downloads\\cmd.exe),"
                   L" tidak dijalankan"},
        SearchCase{"ADifferentOneInTheCurrentDirectory", L"C:\\windows\\system32", L".EXE", {kShopCmd, kSystemCmd},
                   {}, nullptr,
                   L"cmd: hanya ditemukan relatif terhadap direktori saat ini (C:\\Users\\kasir\\Downloads\\cmd.exe),"
                   L" tidak dijalankan"},
        SearchCase{"ABatchOfThatNameInTheCurrentDirectory", L"C:\\windows\\system32", L".EXE;.BAT",
                   {std::wstring(kShop) + L"\\cmd.bat", kSystemCmd}, {}, nullptr,
                   L"cmd: hanya ditemukan relatif terhadap direktori saat ini (C:\\Users\\kasir\\Downloads\\cmd.bat),"
                   L" tidak dijalankan"},
        SearchCase{"TheSameFileReachedFromTheCurrentDirectoryAndFromPath", L"C:\\windows\\system32", L".EXE",
                   {kShopCmd, kSystemCmd}, {{kShopCmd, kSystemCmd}}, L"C:\\windows\\system32\\cmd.exe", nullptr},
        SearchCase{"Nowhere", L"C:\\windows;C:\\tools", L".EXE", {}, {}, nullptr, L"cmd: tidak ditemukan di PATH"}),
    CaseName());

}  // namespace
