#pragma once

// Screenshots of the game view. A request is only recorded; the frame loop takes the
// picture at the end of the frame and a worker thread encodes and writes the PNG file.
// A super-size shot renders every on-screen camera N x N times with sub-pixel shifted
// projections and interleaves the tiles into one image N times as wide and high.

#include <string>

void QueueScreenshot(const std::string& path, int superSize);
bool IsScreenshotQueued();
// Takes a queued shot; called every frame after everything was drawn.
void UpdateCaptureScreenshot();
// Reads back a rectangle of the window now and writes the file on this thread.
void CaptureScreenshotImmediate(const std::string& path, int x, int y, int width, int height);
// Waits for the writer; engine clean-up calls it.
void FinishAllCaptureScreenshot();
