#pragma once

#include "run_outcome.h"

// Where a run leaves what Windows' own tools, a deployment tool and support
// read of it, once the script has ended: one event in the Application log with
// its outcome and the service's version and commit, and, for a run that got as
// far as the service's steps, the installation's record and its entry in Apps &
// features (when the service's folder holds the removal program). A write that
// fails is told in a "[⚠] " line; the run's outcome stays what it was.
void ReportTheRun(const RunOutcome& outcome);
