// The launcher's own folder in the temporary directory, as its code makes it:
// the security descriptor it is made with (Wine keeps no access lists, so the
// descriptor is read where the code builds it), its name, and its files.

#include "admin_only_security.h"
#include "private_folder.h"
#include "standin.h"
#include "test_pc.h"
#include "unique_handle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace {

std::wstring SidText(PSID sid)
{
    wchar_t* text = nullptr;
    // A SID that cannot be converted gives a marker text that never equals an expected SID.
    if (!ConvertSidToStringSidW(sid, &text)) {
        return L"<no SID>";
    }
    // ConvertSidToStringSidW allocates the text with LocalAlloc, so it is copied and then freed
    // with LocalFree.
    std::wstring copy = text;
    LocalFree(text);
    return copy;
}

// Each allowed entry is reduced to values that compare, so the whole list is checked with one
// EXPECT_EQ and prints readably when it differs.
struct AccessEntry {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::wstring sid;
    bool operator==(const AccessEntry& other) const
    {
        return type == other.type && flags == other.flags && mask == other.mask && sid == other.sid;
    }
};

std::ostream& operator<<(std::ostream& out, const AccessEntry& entry)
{
    // The flags and mask are printed in hexadecimal, and std::dec restores decimal for the rest of
    // the stream.
    return out << "{type " << int(entry.type) << ", flags 0x" << std::hex << int(entry.flags) << ", mask 0x"
               << entry.mask << std::dec << ", " << Utf8(entry.sid) << "}";
}

// These are the well-known SIDs of LocalSystem and of the built-in Administrators group.
const wchar_t kSystem[] = L"S-1-5-18";
const wchar_t kAdministrators[] = L"S-1-5-32-544";
// With both flags, files and subfolders created inside take these entries.
constexpr BYTE kInheritedByFilesAndFolders = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

TEST(TheLaunchersFolderSecurity, IsOwnedByTheAdministratorsWithAProtectedListOfSystemAndAdministratorsAlone)
{
    AdminOnlySecurity security;
    std::wstring errorText;
    ASSERT_TRUE(security.Build(errorText)) << Utf8(errorText);
    const PSECURITY_DESCRIPTOR descriptor = security.Descriptor();
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));

    PSID owner = nullptr;
    BOOL ownerDefaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &ownerDefaulted));
    EXPECT_EQ(SidText(owner), kAdministrators);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    // Nothing is inherited from the temporary directory, whatever its rights.
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "control 0x" << std::hex << control;

    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL list = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(list, nullptr) << "a missing list would let everyone in";
    std::vector<AccessEntry> entries;
    // Every entry must be an allowed entry. Any other kind stops the test before its fields are
    // read as an ACCESS_ALLOWED_ACE.
    for (DWORD index = 0; index < list->AceCount; ++index) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(list, index, &ace));
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        // The SID begins at SidStart inside the entry. The const_cast only meets
        // ConvertSidToStringSidW's non-const parameter.
        entries.push_back({header->AceType, header->AceFlags, allowed->Mask,
                           SidText(const_cast<DWORD*>(&allowed->SidStart))});
    }
    // The order counts: exactly SYSTEM, then Administrators, each with full access and both
    // inheritance flags, and nothing else.
    EXPECT_EQ(entries, (std::vector<AccessEntry>{
                           {ACCESS_ALLOWED_ACE_TYPE, kInheritedByFilesAndFolders, FILE_ALL_ACCESS, kSystem},
                           {ACCESS_ALLOWED_ACE_TYPE, kInheritedByFilesAndFolders, FILE_ALL_ACCESS, kAdministrators}}));
    // A handle made with these attributes is not inherited by child processes, and they carry the
    // very descriptor checked above.
    EXPECT_FALSE(security.Attributes()->bInheritHandle);
    EXPECT_EQ(security.Attributes()->lpSecurityDescriptor, descriptor);
}

class ATemporaryDirectory : public ::testing::Test {
protected:
    // Each test clears what an earlier run left before it starts and removes its folder
    // afterwards. EXPECT reports a folder that stays without stopping the test.
    ATemporaryDirectory()
    {
        EXPECT_TRUE(RemoveTree(temp));
        EXPECT_TRUE(standin::CreateDirectories(temp));
    }
    ~ATemporaryDirectory() override { EXPECT_TRUE(RemoveTree(temp)); }

    // Lists the names directly inside temp, leaving out "." and "..". A folder that is missing
    // gives an empty list.
    std::vector<std::wstring> Entries() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((temp + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") {
                    names.push_back(name);
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        return names;
    }

    // A folder of each test's own: the tests run side by side.
    const std::wstring temp =
        BuildPath(L"testpcs\\folder-" + Wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
};

TEST_F(ATemporaryDirectory, GetsANewFolderWithANameOfItsOwnForEachRunAndNoneIsLeftAfterwards)
{
    std::wstring first;
    std::wstring second;
    {
        PrivateFolder one;
        PrivateFolder two;
        std::wstring errorText;
        ASSERT_TRUE(one.Create(temp, errorText)) << Utf8(errorText);
        ASSERT_TRUE(two.Create(temp, errorText)) << Utf8(errorText);
        first = one.Path();
        second = two.Path();
        EXPECT_NE(first, second);
        for (const std::wstring* path : {&first, &second}) {
            // The name is what follows the temp folder and its backslash.
            const std::wstring name = path->substr(temp.size() + 1);
            EXPECT_EQ(path->substr(0, temp.size() + 1), temp + L"\\");
            EXPECT_EQ(name.rfind(L"zembrali-installer-", 0), 0u) << Utf8(name);
            EXPECT_EQ(name.size(), std::wstring(L"zembrali-installer-").size() + 16) << Utf8(name);
            EXPECT_TRUE(DirectoryExists(*path));
        }
        ASSERT_TRUE(one.AddFile(L"a.bat", "echo a\n", errorText)) << Utf8(errorText);
        // This file is written without the folder object, yet it must still go when the folder
        // object is destroyed.
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(one.Path() + L"\\left-by-the-script.exe", "copy"));
    }
    EXPECT_FALSE(DirectoryExists(first));
    EXPECT_FALSE(DirectoryExists(second));
    // Nothing else may be left in temp either.
    EXPECT_EQ(Entries(), std::vector<std::wstring>{});
}

TEST_F(ATemporaryDirectory, AFileThatIsThereAlreadyIsNeverWrittenThrough)
{
    PrivateFolder folder;
    std::wstring errorText;
    ASSERT_TRUE(folder.Create(temp, errorText)) << Utf8(errorText);
    ASSERT_TRUE(folder.AddFile(L"installer_script.bat", "first\n", errorText)) << Utf8(errorText);

    // A second file of the same name must be refused and leave the first file's content as it was.
    EXPECT_FALSE(folder.AddFile(L"installer_script.bat", "second\n", errorText));

    // The error text must begin with the fixed wording, then the file's full path and a colon; the
    // reason that follows is not checked.
    EXPECT_EQ(errorText.rfind(L"membuat file " + folder.PathOf(L"installer_script.bat") + L": ", 0), 0u)
        << Utf8(errorText);
    EXPECT_EQ(ReadFileBytes(folder.PathOf(L"installer_script.bat")), "first\n");
}

TEST_F(ATemporaryDirectory, WhereNoFolderCanBeMadeTheErrorNamesTheFolderAndTheReason)
{
    // The parent folder does not exist, so Create has nowhere to make its folder.
    const std::wstring missing = temp + L"\\no such folder";
    PrivateFolder folder;
    std::wstring errorText;

    EXPECT_FALSE(folder.Create(missing, errorText));

    EXPECT_EQ(errorText.rfind(L"membuat folder " + missing + L"\\zembrali-installer-", 0), 0u) << Utf8(errorText);
    // Create must not make the missing parent.
    EXPECT_FALSE(DirectoryExists(missing));
}

TEST_F(ATemporaryDirectory, TheFilesAreHeldSoThatNobodyWritesRenamesOrRemovesThemWhileTheyAreRead)
{
    PrivateFolder folder;
    std::wstring errorText;
    ASSERT_TRUE(folder.Create(temp, errorText)) << Utf8(errorText);
    ASSERT_TRUE(folder.AddFile(L"installer_script.bat", "@echo off\n", errorText)) << Utf8(errorText);
    const std::wstring path = folder.PathOf(L"installer_script.bat");

    // The file is opened with every sharing flag, as a reader would open it, and this must succeed
    // while the folder object holds the file.
    UniqueHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(reader.IsValid()) << "cmd could not read it: error " << GetLastError();
    UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    // Writing is refused with a sharing violation even though this open shares everything. So the
    // refusal comes from a handle that is already open on the file and does not share writing.
    EXPECT_FALSE(writer.IsValid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Deleting and renaming must fail as well, and the content must stay unchanged afterwards.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_FALSE(MoveFileW(path.c_str(), (temp + L"\\moved.bat").c_str()));
    EXPECT_EQ(ReadFileBytes(path), "@echo off\n");
}

}  // namespace
