# Sourced by the scripts that start Wine, before they start it. Wine maps a few
# fixed addresses into every new Windows process; with the kernel's address
# randomisation something else now and then lies there, and the process fails
# to start ("failed to map the shared user data"; Wine's cmd then reports a
# program it found as not recognised). Without randomisation, which every
# process that Wine starts inherits, the layout is the same at every start.
# Where the kernel refuses that, the script runs as it is.
if [ -z "${TEST_WORLD_FIXED_LAYOUT:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    export TEST_WORLD_FIXED_LAYOUT=1
    exec setarch "$(uname -m)" -R "$0" "$@"
fi
