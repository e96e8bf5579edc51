// Input: key presses and the window's close request turned into run-state changes.
#pragma once

// Drain SDL's event queue, judging each event against RunState as it stands.
void pollInput();
