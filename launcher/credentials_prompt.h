#pragma once

// The repository's account (USER) and access token (TOKEN) reach the script
// through the environment. When either is missing there, or empty, and standard
// input is the console (an installer started by double-click or from a Command
// Prompt), asks for it on the console: the account shows as it is typed, the
// token shows nothing at all. A non-empty answer goes into this process's
// environment, which cmd and the script inherit; an empty one leaves the setting
// missing. With standard input from NUL, a file or a pipe (a deployment tool)
// nothing is asked. Either way the script refuses what is still missing.
//
// Ctrl+C at a question ends the launcher as the system's handling of Ctrl+C
// would (exit status STATUS_CONTROL_C_EXIT), once the console's input mode is
// back as it was, and before the script runs.
void AskForMissingRepositoryCredentials();
