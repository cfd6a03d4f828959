#pragma once

// When the launcher is the only process left on its console and reads its input
// from that console (an installer started by double-click), the console window
// closes together with the launcher. Then ask the operator to press Enter first,
// so that the failure can be read. Does nothing when standard input is redirected
// or the console belongs to a shell that stays open.
void HoldConsoleOpenIfOwned();
