// Stand-in for PM2 (pm2-cli.exe, run through the pm2.cmd shim as on a real PC):
//   -v | start <script> --name <name> | delete <name>|all | save | startup | resurrect
// The daemon's state lives in the world folder (pm2_state.h). World settings:
//   pm2-start-fails      present: "start" fails as for a crashing script
//   pm2-startup-output   present: "startup" prints this text and exits 0; otherwise
//                        it fails as PM2 does on Windows

#include "pm2_state.h"
#include "standin.h"

#include <windows.h>

namespace {

const wchar_t kTool[] = L"pm2";

// Makes the script path absolute against the current directory, so the stored list and the service
// hold a path that does not depend on the folder of a later pm2 call.
std::wstring FullPath(const std::wstring& relative)
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetFullPathNameW(relative.c_str(), MAX_PATH, buffer, nullptr);
    return std::wstring(buffer, length);
}

int Start(const std::vector<std::wstring>& arguments)
{
    // Any other shape, such as 'start app.js' without --name or with an empty name, is refused.
    if (arguments.size() != 4 || arguments[2] != L"--name" || arguments[3].empty()) {
        standin::Refuse(kTool, L"only 'start <script> --name <name>' is understood");
    }
    const std::wstring script = FullPath(arguments[1]);
    const std::wstring& name = arguments[3];
    // A name already in the list is rejected before the script is checked, with names compared
    // exactly and case-sensitively.
    std::vector<pm2::Process> processes = pm2::LoadList();
    for (const pm2::Process& process : processes) {
        if (process.name == name) {
            standin::WriteErr("[PM2][ERROR] Script already launched, add -f option to force re-execution\n");
            return 1;
        }
    }
    if (!standin::IsExistingFile(script)) {
        standin::WriteErr("[PM2][ERROR] Script not found: " + standin::ToUtf8(script) + "\n");
        return 1;
    }
    // The failure setting is consulted only once the script is known to exist, so a missing script
    // still reports 'not found'.
    if (standin::HasSetting(L"pm2-start-fails")) {
        standin::WriteErr("[PM2][ERROR] Process " + standin::ToUtf8(name) + " errored on start\n");
        return 1;
    }
    // The pid starts at 0; StartService fills it in from the created process.
    pm2::Process process{name, 0, script, standin::CurrentDirectory()};
    if (!pm2::StartService(process)) {
        standin::WriteErr("[PM2][ERROR] Could not start " + standin::ToUtf8(script) + "\n");
        return 1;
    }
    // The list is stored only after the service started, so a failed start leaves the world's list
    // unchanged.
    processes.push_back(process);
    pm2::StoreList(processes);
    standin::WriteOut("[PM2] Starting " + standin::ToUtf8(script) + " in fork_mode (1 instance)\n[PM2] Done.\n");
    return 0;
}

int Delete(const std::vector<std::wstring>& arguments)
{
    if (arguments.size() != 2) {
        standin::Refuse(kTool, L"only 'delete <name>|all' is understood");
    }
    const std::wstring& target = arguments[1];
    std::vector<pm2::Process> kept;
    bool found = false;
    // Each matching process is stopped and dropped and the others are kept; the list is written
    // back even when nothing matched.
    for (const pm2::Process& process : pm2::LoadList()) {
        if (target == L"all" || process.name == target) {
            pm2::StopService(process);
            standin::WriteOut("[PM2] [" + standin::ToUtf8(process.name) + "] \xE2\x9C\x93\n");
            found = true;
        } else {
            kept.push_back(process);
        }
    }
    pm2::StoreList(kept);
    // 'delete all' on an empty list succeeds, while an unknown single name fails after the
    // unchanged list is stored.
    if (!found && target != L"all") {
        standin::WriteErr("[PM2][ERROR] Process or Namespace " + standin::ToUtf8(target) + " not found\n");
        return 1;
    }
    return 0;
}

int Startup()
{
    if (standin::HasSetting(L"pm2-startup-output")) {
        bool ok = false;
        // The setting's presence selects this branch, and the printed text is read from the world
        // file of that same name.
        standin::WriteOut(standin::ReadFileBytes(standin::WorldPath(L"pm2-startup-output"), ok));
        return 0;
    }
    standin::WriteErr("[PM2][ERROR] Init system not found\n"
                      "C:\\Users\\kasir\\AppData\\Roaming\\npm\\node_modules\\pm2\\lib\\API\\Startup.js:209\n"
                      "      throw new Error('Init system not found');\n"
                      "      ^\n\n"
                      "Error: Init system not found\n"
                      "    at API.CLI.startup (C:\\Users\\kasir\\AppData\\Roaming\\npm\\node_modules\\pm2\\lib\\API\\"
                      "Startup.js:209:13)\n");
    return 1;
}

int Resurrect()
{
    // Entries already in the live list are kept. Each saved entry whose name is not running is
    // started and appended. A saved entry that fails to start is skipped without a message, and
    // the exit code is 0 in every case.
    std::vector<pm2::Process> processes = pm2::LoadList();
    // Taken by value because StartService writes the new pid into it before it is appended.
    for (pm2::Process saved : pm2::LoadSaved()) {
        bool running = false;
        for (const pm2::Process& process : processes) {
            running = running || process.name == saved.name;
        }
        if (!running && pm2::StartService(saved)) {
            processes.push_back(saved);
            standin::WriteOut("[PM2] Restoring " + standin::ToUtf8(saved.name) + "\n");
        }
    }
    pm2::StoreList(processes);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::vector<std::wstring> arguments = standin::RecordCall(kTool, argc, argv);
    if (arguments.empty()) {
        standin::Refuse(kTool, L"no command");
    }
    const std::wstring& command = arguments[0];
    // -v must stand alone; 'pm2 -v extra' falls through to the unknown-command refusal.
    if (command == L"-v" && arguments.size() == 1) {
        standin::WriteOut("5.3.1\n");
        return 0;
    }
    if (command == L"start") {
        return Start(arguments);
    }
    if (command == L"delete") {
        return Delete(arguments);
    }
    if (command == L"save" && arguments.size() == 1) {
        // save copies the live list to the dump file as it is, pids included.
        pm2::StoreSaved(pm2::LoadList());
        standin::WriteOut("[PM2] Saving current process list...\n[PM2] Successfully saved in "
                          "C:\\Users\\kasir\\.pm2\\dump.pm2\n");
        return 0;
    }
    if (command == L"startup" && arguments.size() == 1) {
        return Startup();
    }
    if (command == L"resurrect" && arguments.size() == 1) {
        return Resurrect();
    }
    standin::Refuse(kTool, L"unknown command " + command);
}
