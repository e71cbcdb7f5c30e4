#pragma once

// One webcam texture over a test camera fed arbitrary frames. The first four bytes give
// the camera's capture size (1 to 64 each way), whether the device takes textures of any
// size, and whether the picture is read back after each frame; then each frame is a
// width, a height (1 to 80 each), a row padding (0 to 7 pixels) and as many bytes as its
// rows need. Frames are delivered on the capture thread, uploaded and read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void FuzzWebCamFrameOnce(const uint8_t* bytes, size_t size);

// Frames that fit, frames too wide and too tall, a padded frame and a frame cut short.
std::vector<std::vector<uint8_t> > WebCamFrameFuzzSeeds();
bool WriteWebCamFrameFuzzSeeds(const std::string& folder);
