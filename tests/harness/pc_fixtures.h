#pragma once

// The PCs that the tests start from, each name meaning one state everywhere. A
// test file keeps a fixture of its own only for what is truly local to it (a PC
// that several of its tests look at after one shared installation, say).

#include "cashier_pc.h"
#include "operator_messages.h"
#include "test_pc.h"
#include "transcript.h"

#include <gtest/gtest.h>

// A PC with nothing but Windows' own programs, where the launcher's test builds
// run their probe script. The operator's account and token are in the
// environment, so that the launcher asks for neither.
class PlainPc : public ::testing::Test {
protected:
    PlainPc()
    {
        pc.SetEnv(L"USER", CashierPc::kUser);
        pc.SetEnv(L"TOKEN", CashierPc::kToken);
    }

    TestPc pc;
};

// A cashier PC with none of the programs that the script installs.
class FreshPc : public ::testing::Test {
protected:
    CashierPc pc;
};

// A cashier PC with Node.js 20 and Git, but no PM2 yet.
class PcWithNodeAndGit : public FreshPc {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(pc.InstallNode());
        ASSERT_NO_FATAL_FAILURE(pc.InstallGit());
    }
};

// A cashier PC with everything the service steps need: Node.js 20, Git and PM2.
class ReadyPc : public FreshPc {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(pc.InstallPrerequisites()); }

    // Another service that PM2 already runs on this PC.
    void StartOtherService()
    {
        const std::wstring folder = pc.Root() + L"\\printer-bridge";
        ASSERT_NO_FATAL_FAILURE(WriteFileBytes(folder + L"\\bridge.js", "setInterval(() => {}, 1000);\n"));
        const ConsoleProcessResult started = pc.RunCommand(L"pm2 start bridge.js --name printer-bridge", folder);
        ASSERT_EQ(started.exitCode, 0u) << Transcript(started);
    }
};

// A ready PC after a first installation, started as a deployment tool starts it:
// zembrali runs from C:\app-folder.
class PcWithTheServiceInstalled : public ReadyPc {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ReadyPc::SetUp());
        const ConsoleProcessResult first = pc.RunInstallationWithInputFromNul();
        ASSERT_TRUE(HasLine(Lines(first.standardOutput), message::kSuccess)) << Transcript(first);
        // Open, Zadig of the first run would keep zadig.exe from being fetched again.
        pc.CloseZadig();
    }
};
