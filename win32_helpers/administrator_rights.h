#pragma once

// Whether this process runs with the rights of the PC's administrators: its
// token holds the Administrators group enabled. An elevated administrator has
// them; a standard user has not, nor an administrator whose process runs
// without elevation, whose token holds the group for denial only.
bool RunsWithAdministratorRights();
