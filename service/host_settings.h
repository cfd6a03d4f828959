#pragma once

#include <string>

// What the service host runs, and where. PM2, its home and the host's log lie in
// the host's own folder, outside every user's profile and outside the service
// folder that updates replace; the Node.js that runs PM2 is the one the
// installer found, kept in the service's Parameters key (value NodeProgram).
struct HostSettings {
    std::wstring nodeProgram;       // node.exe
    std::wstring pm2Program;        // <host folder>\npm\node_modules\pm2\bin\pm2
    std::wstring pm2Home;           // <host folder>\pm2
    std::wstring workingDirectory;  // <host folder>
    std::wstring logFile;           // <host folder>\zembrali-service.log
};

// Reads them for the program running now. Returns false and an error text that
// names what is missing.
bool ReadHostSettings(HostSettings& settings, std::wstring& errorText);
