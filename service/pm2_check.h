#pragma once

// For an administrator's program, the installer's script among them: whether
// PM2's answers now are the service's. PM2's commands talk to whatever listens
// on PM2's pipes; the program asks this before it takes an answer from PM2. The
// exit code of "zembrali-service.exe check-pm2":
enum class Pm2Check : int {
    kTheServices = 0,           // both pipes are served by a process in the service's job: its daemon
    kStarting = 1,              // the service runs and starts PM2: nothing listens yet
    kHeldByAnotherProgram = 2,  // a program outside the service holds a pipe (a line says which)
    kDown = 3,                  // the service runs, PM2 does not: it waits to start PM2 again
    kNoService = 4,             // the service does not run
};

Pm2Check CheckThatPm2IsTheServices();
