#pragma once

// PM2 asks Windows PowerShell, through its pidusage package, for the CPU and
// memory figures of the processes it runs:
//   powershell -c gwmi win32_process -Filter 'ProcessId=<pid>[ or ProcessId=<pid>]...'
//     | select CreationDate,KernelModeTime,ParentProcessId,ProcessId,UserModeTime,WorkingSetSize | format-table
// The stand-in answers with the processes' real figures, in PowerShell's table.

#include <string>
#include <vector>

namespace standin {

// True when the arguments are that query.
bool IsProcessFiguresQuery(const std::vector<std::wstring>& arguments);
// Prints the table for the query's processes; exits as PowerShell does.
int AnswerProcessFiguresQuery(const std::vector<std::wstring>& arguments);

}  // namespace standin
