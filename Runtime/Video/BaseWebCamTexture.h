#pragma once

// A video texture fed by a camera: the device it asks for (empty for the first one),
// and the size and rate it would like. Beside the system's devices, a registry of named
// camera sources, each with its own texture factory, lets other cameras appear.

#include <string>
#include <vector>
#include "Runtime/Video/BaseVideoTexture.h"

// One listed camera: its unique name and flags (1: it faces the user).
struct MonoWebCamDevice
{
    std::string name;
    int flags;
};

class BaseWebCamTexture : public BaseVideoTexture
{
public:
    BaseWebCamTexture(MemLabelId label, ObjectCreationMode mode);
    ~BaseWebCamTexture() override;

    virtual bool IsRunning() const = 0;

    // The device name, or the first system camera's when none was set, or
    // "no camera available." when there is none.
    std::string GetDevice() const;
    void SetDevice(const std::string& name) { m_DeviceName = name; }

    // Copies the picture into destination in format; false, with the texture's
    // refusal logged, when it is not running, not readable or size is too small.
    bool GetPixels(TextureFormat format, void* destination, size_t size) const;
    // The refusal of a pixel read, logged; true when the pixels may be read.
    bool CanReadPixels() const;

    int m_RequestedWidth;
    int m_RequestedHeight;
    float m_RequestedFPS;
    std::string m_DeviceName;
};

typedef BaseWebCamTexture* (*WebCamTextureFactory)();

void RegisterWebCamDevice(const char* name, bool isFrontFacing, WebCamTextureFactory factory);
void UnregisterWebCamDevice(const char* name);
bool IsWebCamDeviceRegistered(const char* name);
// A new texture from the first registered device of that name, or null.
BaseWebCamTexture* CreateWebCamTexture(const char* name);
// Appends every registered device whose name the list does not hold yet.
void GetRegisteredWebCamDevices(std::vector<MonoWebCamDevice>& devices);
