#pragma once

#include "pm2_process.h"
#include "test_pc.h"

#include <string>
#include <vector>

// The processes of a PM2 process list in JSON, as "pm2 jlist" prints it or as
// PM2 saves it in dump.pm2, read with the test world's Node.js.
std::vector<Pm2Process> ParsePm2List(const TestPc& pc, const std::string& json);
