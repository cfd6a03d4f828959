#pragma once

#include <string>

// Stops the Windows service zembrali, waiting until it has stopped and its
// program has ended (PM2 and every process that PM2 runs end with it), and
// deletes it from the service manager, waiting until it is gone, so that an
// installation right after finds no service of that name. A service that is
// not registered counts as removed. False, with an error text, when the
// service does not stop or is not deleted.
bool StopAndDeleteTheService(std::wstring& errorText);
