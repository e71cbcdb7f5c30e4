#pragma once

// The player never runs as a mobile headset application.
bool IsGearVRApplication();
