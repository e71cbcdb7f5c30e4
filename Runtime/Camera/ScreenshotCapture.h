#pragma once

// The pictures behind the player's screenshots: a read-back of the window (or an
// N x N super-size render of every on-screen camera with sub-pixel shifted
// projections, interleaved into one image N times as wide and high), encoded as
// PNG. The frame loop's request queue lives with the player runtime.

#include <string>

// Takes the picture now and writes it on the worker thread; false when none was taken.
bool CaptureScreenshotOfWindow(const std::string& path, int superSize);
// Reads back a rectangle of the window now and writes the file on this thread.
bool CaptureScreenshotOfWindowNow(const std::string& path, int x, int y, int width, int height);
// Waits for the writer.
void FinishScreenshotWrites();
