#pragma once

// The render state a device hands back as it was last set (viewport, scissor, wireframe,
// sRGB writes, the culling overrides), kept once for the devices that keep it on this side
// of the driver: the null device, the GL ES device and the threaded client. A device that
// does more on a set overrides the setter and calls this one for the keeping.

#include "Runtime/GfxDevice/GfxDevice.h"

template<class Base>
class GfxKeptStateDevice : public Base
{
public:
    void SetViewport(const RectT<int>& rect) override { m_Viewport = rect; }
    RectT<int> GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectT<int>& rect) override
    {
        m_ScissorRect = rect;
        m_ScissorEnabled = true;
    }
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectT<int> GetScissorRect() const override { return m_ScissorRect; }
    void SetWireframe(bool wire) override { m_Wireframe = wire; }
    bool GetWireframe() const override { return m_Wireframe; }
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override { this->m_UserBackfaceMode = enable; }
    void SetForceCullMode(CullMode mode) override { this->m_ForceCullMode = mode; }

protected:
    RectT<int> m_Viewport;
    RectT<int> m_ScissorRect;
    bool m_ScissorEnabled = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
};
