#pragma once

// Tells the scripts which displays exist: the managed display list is rebuilt with
// one entry per display of the display manager.
void OrlimDisplayManager_InitScripting();
