#pragma once

#include "host_events.h"
#include "pm2_daemon.h"
#include "pm2_logs.h"
#include "service_log.h"

#include <windows.h>

// PM2 under the service for as long as it runs: brought up with its saved list;
// when it cannot start, or its daemon ends, started again after a pause that
// grows while it keeps failing (restart_pause); its logs turned over while it
// runs. Every wait gives way to the stop: returns once the service is to stop.
// Each of these is written to the log and reported to the Event Log: PM2 up
// for the first time (the service's start with PM2's saved list), PM2 that
// ended or could not start, with the pause, and PM2 up again.
void KeepPm2Running(Pm2Daemon& pm2, const Pm2Logs& logs, HANDLE stopRequested, const ServiceLog& log,
                    const HostEvents& events);
