#pragma once

// A frame read back is the window's size; in a window of a window system it comes from
// the window's own back buffer, not from an off-screen one.

#include <gtest/gtest.h>

#include <cstddef>
#include "PlatformLayer/GLContext/GLContext.h"
#include "PlatformLayer/Window/Window.h"
#include "Runtime/GfxDevice/opengl/GLFunctions.h"
#include "Runtime/GfxDevice/opengl/GraphicsContextGL.h"

inline void ExpectReadBackFromWindow(const platform::PlatformWindow* window, size_t pixelCount, int expectedWidth, int expectedHeight)
{
    int width = 0, height = 0;
    platform::GetWindowContentSize(window, width, height);
    EXPECT_EQ(pixelCount, static_cast<size_t>(width) * height) << width << " x " << height;
    EXPECT_EQ(width, expectedWidth);
    EXPECT_EQ(height, expectedHeight);
    if (platform::IsHeadlessGLContext())
        return;
    // Asked on the device's context: a render thread hands it over once it has run
    // everything queued before.
    GfxDeviceOwnershipScope ownership;
    GLint framebuffer = -1, readBuffer = 0;
    g_GL->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    g_GL->GetIntegerv(GL_READ_BUFFER, &readBuffer);
    EXPECT_EQ(framebuffer, 0) << "the window's framebuffer";
    EXPECT_EQ(readBuffer, GL_BACK);
}
