// The real installer's script: its file form, its opening and its closing.

#include "test_pc.h"

#include <gtest/gtest.h>

namespace {

const char kSuccessLine[] = "\xE2\x9C\x85 Instalasi dan service berjalan.";

TEST(ScriptSourceTest, IsUtf8WithoutByteOrderMarkWithLineFeedsOnly)
{
    const std::string script = ReadFileBytes(SourcePath(L"script\\installer_script.bat"));
    ASSERT_FALSE(script.empty());
    EXPECT_NE(script.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(script.find('\r'), std::string::npos);
    EXPECT_EQ(script.back(), '\n');
    EXPECT_EQ(script.rfind("@echo off\nsetlocal enabledelayedexpansion\n\n:: " + std::string(36, '=') + "\n", 0), 0u);
    EXPECT_TRUE(Contains(script, "\necho.\necho " + std::string(kSuccessLine) + "\npause\n"));
    EXPECT_EQ(Wide(script).size() > 0, true) << "not valid UTF-8";
}

TEST(ScriptFrameTest, ASuccessfulRunEndsWithTheSuccessLineAndWaitsForAKey)
{
    TestPc pc;
    ConsoleProcessOptions options = pc.InstallerOptions(L"installer.exe");
    options.keepInputOpen = true;
    ConsoleProcess installer(options);
    ASSERT_TRUE(installer.Started());

    ASSERT_TRUE(installer.WaitForOutputText(kSuccessLine, 60000));
    Sleep(1000);
    EXPECT_FALSE(installer.HasExited()) << "the closing pause did not wait";
    // While the script runs, the file in the temporary directory holds exactly the
    // script's source bytes.
    EXPECT_EQ(ReadFileBytes(pc.TempDir() + L"\\installer_script.bat"),
              ReadFileBytes(SourcePath(L"script\\installer_script.bat")));

    installer.WriteInput("x");
    const ConsoleProcessResult result = installer.Finish(30000);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
    EXPECT_FALSE(FileExists(pc.TempDir() + L"\\installer_script.bat"));
}

TEST(ScriptFrameTest, RedirectedOutputCarriesTheScriptsBytesAndAnEmptyLineBeforeTheSuccessLine)
{
    TestPc pc;
    const ConsoleProcessResult result = pc.RunInstaller(L"installer.exe", "\r\n");

    EXPECT_EQ(result.exitCode, 0u);
    const std::vector<std::string> lines = Lines(result.standardOutput);
    const auto success = std::find(lines.begin(), lines.end(), kSuccessLine);
    ASSERT_NE(success, lines.end()) << result.standardOutput;
    ASSERT_NE(success, lines.begin());
    EXPECT_EQ(*(success - 1), "");
    // Then only the interpreter's own pause prompt follows.
    EXPECT_EQ(lines.end() - success, 2) << result.standardOutput;
    EXPECT_FALSE(Contains(result.standardOutput, "Gagal"));
    EXPECT_TRUE(pc.Refusals().empty());
}

}  // namespace
