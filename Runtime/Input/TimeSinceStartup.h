#pragma once

// Seconds since the player started, from a monotonic clock.
double GetTimeSinceStartup();
