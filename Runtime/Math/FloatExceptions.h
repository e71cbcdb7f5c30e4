#pragma once

// Called once during engine initialisation. The player runs with the default
// floating-point environment, so there is nothing to switch on.
void InitFloatExceptions();
