# Sourced by the scripts that start Wine: which of Wine's debug lines its
# programs write, and where the tests read them.
# - err+all: Wine's own errors (a program that cmd found but could not start),
#   for the test's output.
# - +eventlog and fixme+advapi: Wine keeps no Event Log; ReportEventW writes
#   each event's strings on the eventlog channel (trace for information and
#   success, warn for a warning, err for an error), after a fixme line of the
#   advapi channel with the event's type and ID.
# Every Wine program writes these lines to the Linux standard error that it
# inherits. Those of a prefix's services (the Windows services among them) go to
# <prefix>/wine-debug.log, and so do those of each test program and of every
# program it starts, which also reach the test's output.
wine_debug_channels="-all,err+all,+eventlog,fixme+advapi"
wine_debug_log_of() { printf '%s/wine-debug.log' "$1"; }
