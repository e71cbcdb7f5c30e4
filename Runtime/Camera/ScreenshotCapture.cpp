/*
 * Takes pictures of the window on the calling thread and turns them into PNG files, normally on
 * one worker thread. A plain capture reads the window back once, while a super-size capture
 * renders the cameras n x n times with small projection shifts and weaves the tiles into one
 * larger image. The finished image passes into a job record, and the writer frees both the image
 * and the record. Camera, texture and anisotropy settings changed for a super-size render are put
 * back before the image is handed on, also when a read-back fails.
 */
#include "Runtime/Camera/ScreenshotCapture.h"
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/PlayerLoopCallbacks.h"
#include "Runtime/Interfaces/IGUIManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileVFS.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // The record owns the image from the moment it is filled in; WriteImageAsyncThread deletes
    // both.
    struct ScreenshotJob
    {
        std::string path;
        Image* image;
    };

    // One thread serves all background writes, so two of them cannot overlap.
    Thread gCaptureScreenshotThread;

    // Also called directly, without a thread, by CaptureScreenshotOfWindowNow. It frees its
    // argument on success and failure alike, so a caller must not touch the job afterwards.
    void* WriteImageAsyncThread(void* userData)
    {
        ScreenshotJob* job = static_cast<ScreenshotJob*>(userData);
        // The capture is RGBA; the change to RGB24 drops the alpha channel, so the file is opaque
        // whatever the frame left there.
        job->image->ReformatImage(job->image->GetWidth(), job->image->GetHeight(), kTexFormatRGB24);
        // Encoded first, then written, so the message can say which of the two failed.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!ConvertImageToPNGBuffer(*job->image, bytes))
            ErrorString("Failed to store screen shot '" + job->path + "': the image could not be encoded as PNG");
        else
        {
            // Cleared so that a failure which sets no error code gives the general message and not
            // the text of some older error.
            errno = 0;
            if (!WriteBytesToFile(bytes.data(), bytes.size(), job->path.c_str()))
            {
                // Copied at once, since building the message allocates memory and could change
                // errno.
                const int error = errno;
                ErrorString("Failed to store screen shot '" + job->path + "': " + (error != 0 ? strerror(error) : "the file could not be written"));
            }
        }
        ORLIM_DELETE(job->image, kMemTexture);
        ORLIM_DELETE(job, kMemTexture);
        return nullptr;
    }

    // The image must be RGBA32 and at least width by height, as the device writes straight into
    // its pixels. False means there is no device or that it could not read back.
    bool ReadBack(const Rectf& window, int width, int height, Image& image)
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        return device != nullptr && device->CaptureScreenshot(int(window.x), int(window.y), width, height, image.GetImageData());
    }

    // Cameras are held by ID and resolved at each use, so one destroyed while the tiles render
    // comes back as null and is skipped.
    Camera* ResolveCamera(int instanceID)
    {
        Object* object = Object::IDToPointer(instanceID);
        return object != nullptr && object->IsDerivedFrom(Camera::kClassID) ? static_cast<Camera*>(object) : nullptr;
    }

    // The caller owns the returned image. Null means a tile could not be read, and the settings
    // have been restored by then.
    Image* CaptureSuperSize(const Rectf& window, int width, int height, int n)
    {
        Image* result = ORLIM_NEW(Image, kMemTexture)(width * n, height * n, kTexFormatRGBA32);
        Image tile(width, height, kTexFormatRGBA32);
        RenderManager& manager = GetRenderManager();

        struct SavedCamera { int instanceID; Rectf viewport; };
        std::vector<SavedCamera> cameras;
        for (int id : manager.GetOnscreenCameras())
            if (Camera* camera = ResolveCamera(id))
                cameras.push_back({id, camera->GetNormalizedViewportRect()});

        struct SavedTexture { int instanceID; float bias; };
        std::vector<SavedTexture> textures;
        std::vector<Object*> objects;
        Object::FindObjectsOfType(Texture::GetClassIDStatic(), &objects);
        // Picks finer mip levels for the finer sampling: n = 2 gives -2 and n = 4 gives -3, one
        // level more for each doubling.
        const float extraBias = -1.0f - std::log2(float(n));
        for (Object* object : objects)
        {
            Texture* texture = static_cast<Texture*>(object);
            textures.push_back({texture->GetInstanceID(), texture->GetMipMapBias()});
            if (texture->HasMipMap() && static_cast<int>(texture->GetDimension()) == 2)
                texture->SetMipMapBias(texture->GetMipMapBias() + extraBias);
            texture->ApplySettings();
        }
        int anisoMin = 0, anisoMax = 0;
        TextureSettings::GetAnisoLimits(anisoMin, anisoMax);
        TextureSettings::SetAnisoLimits(16, 16);

        // A device that cannot read back (the null device of batch mode) fails the whole
        // picture at its first tile: a part-read picture would be written as black.
        bool readAll = true;
        for (int j = 0; j < n && readAll; ++j)
            for (int k = 0; k < n && readAll; ++k)
            {
                for (const SavedCamera& saved : cameras)
                {
                    Camera* camera = ResolveCamera(saved.instanceID);
                    if (camera == nullptr)
                        continue;
                    // Starts from the unshifted projection, otherwise the shifts of successive
                    // tiles would add up.
                    camera->ResetProjectionMatrix();
                    const Rectf rect = camera->GetCameraRect(false);
                    // A camera without pixels draws nothing and has no tile to shift by.
                    if (rect.width <= 0 || rect.height <= 0)
                        continue;
                    Matrix4x4f projection = camera->GetProjectionMatrix();
                    // Clip space is 2 units wide, so dividing by half the width makes the shift a
                    // fraction of a pixel. With n = 2 and a width of 1920, k = 0 gives -0.5/960,
                    // half a pixel, and k = 1 gives 0.
                    const float xShift = (float(k) / n - 0.5f) / (rect.width / 2);
                    const float yShift = (float(j) / n - 0.5f) / (rect.height / 2);
                    // Perspective divides by w = -z, so a term added in the z column moves the
                    // image by its negative; an orthographic w is 1, so the shift is subtracted
                    // from the translation. Both cases move the picture the same way.
                    if (!camera->GetOrthographic())
                    {
                        projection.Get(0, 2) += xShift;
                        projection.Get(1, 2) += yShift;
                    }
                    else
                    {
                        projection.Get(0, 3) -= xShift;
                        projection.Get(1, 3) -= yShift;
                    }
                    camera->SetProjectionMatrix(projection);
                }
                manager.RenderCameras(0);
                // The overlays belong to the picture as they do to the frame.
                if (IGUIManager* gui = GetIGUIManager())
                    gui->Repaint();
                if (gPlayerLoopCallbacks.CanvasManagerRenderOverlays != nullptr)
                    gPlayerLoopCallbacks.CanvasManagerRenderOverlays();
                if (!ReadBack(window, width, height, tile))
                {
                    readAll = false;
                    // Both loop conditions test readAll, so this leaves the two loops and goes on
                    // to the restoring code.
                    continue;
                }
                const uint32_t* source = reinterpret_cast<const uint32_t*>(tile.GetImageData());
                uint32_t* destination = reinterpret_cast<uint32_t*>(result->GetImageData());
                // Tile (k, j) supplies sample (k, j) of every n x n group. With n = 2, width 100,
                // j = 1 and k = 0, source pixel (3, 5) lands in row 11, column 6, at index 11 *
                // 200 + 6 = 2206.
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        destination[size_t(y * n + j) * (width * n) + size_t(x * n + k)] = source[size_t(y) * width + x];
            }

        TextureSettings::SetAnisoLimits(anisoMin, anisoMax);
        for (const SavedTexture& saved : textures)
        {
            // A texture may have gone during the renders, so its ID is resolved and its type
            // checked before the cast.
            Object* object = Object::IDToPointer(saved.instanceID);
            if (object == nullptr || !object->IsDerivedFrom(Texture::GetClassIDStatic()))
                continue;
            Texture* texture = static_cast<Texture*>(object);
            texture->SetMipMapBias(saved.bias);
            texture->ApplySettings();
        }
        for (const SavedCamera& saved : cameras)
        {
            Camera* camera = ResolveCamera(saved.instanceID);
            if (camera == nullptr)
                continue;
            camera->SetNormalizedViewportRect(saved.viewport);
            camera->ResetProjectionMatrix();
        }
        // Tested after the restoring loops, so a failed capture leaves no shifted projection or
        // changed bias behind.
        if (!readAll)
        {
            ORLIM_DELETE(result, kMemTexture);
            return nullptr;
        }
        return result;
    }

    void StartWrite(const std::string& path, Image* image)
    {
        ScreenshotJob* job = ORLIM_NEW(ScreenshotJob, kMemTexture)();
        job->path = path;
        job->image = image;
        // Blocks the caller until the previous file is done, so screenshots taken in quick
        // succession are written one after another.
        gCaptureScreenshotThread.WaitForExit();
        gCaptureScreenshotThread.Run(&WriteImageAsyncThread, job);
    }
}

// True means that the pixels were taken; a later failure to encode or write is just logged. An
// empty window gives false.
bool CaptureScreenshotOfWindow(const std::string& path, int superSize)
{
    const Rectf window = GetRenderManager().GetWindowRect();
    const int width = int(window.width), height = int(window.height);
    Image* image = nullptr;
    if (width > 0 && height > 0)
    {
        if (superSize < 2)
        {
            image = ORLIM_NEW(Image, kMemTexture)(width, height, kTexFormatRGBA32);
            if (!ReadBack(window, width, height, *image))
            {
                ORLIM_DELETE(image, kMemTexture);
                image = nullptr;
            }
        }
        else
            image = CaptureSuperSize(window, width, height, superSize);
    }
    if (image == nullptr)
        return false;
    StartWrite(path, image);
    return true;
}

// The position is relative to the window, whose own origin is added for the device. The job does
// not go through the shared thread, so the write is over on return, and a write error is logged
// while the result stays true.
bool CaptureScreenshotOfWindowNow(const std::string& path, int x, int y, int width, int height)
{
    const Rectf window = GetRenderManager().GetWindowRect();
    Image* image = ORLIM_NEW(Image, kMemTexture)(width, height, kTexFormatRGBA32);
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || width <= 0 || height <= 0 ||
        !device->CaptureScreenshot(x + int(window.x), y + int(window.y), width, height, image->GetImageData()))
    {
        ORLIM_DELETE(image, kMemTexture);
        return false;
    }
    ScreenshotJob* job = ORLIM_NEW(ScreenshotJob, kMemTexture)();
    job->path = path;
    job->image = image;
    WriteImageAsyncThread(job);
    return true;
}

// Covers the writes begun by StartWrite; after it returns, the last of their jobs has been freed.
void FinishScreenshotWrites()
{
    gCaptureScreenshotThread.WaitForExit();
}
