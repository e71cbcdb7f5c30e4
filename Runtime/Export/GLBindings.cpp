// The immediate-mode calls of GL; their declarations and table come from GL.bindings.
#include "generated/common/modules/GLBindings.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Shaders/GraphicsHelper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPassContext.h"

namespace
{
    const unsigned kClearColorBit = 1;
    const unsigned kClearDepthAndStencilBits = 6;

    // Saves the device's view, world and projection matrices on the script stacks.
    void SaveDeviceMatrices()
    {
        GfxDevice& device = GetGfxDevice();
        g_ViewMatrixStack.Push(device.GetViewMatrix());
        g_WorldMatrixStack.Push(device.GetWorldMatrix());
        g_ProjectionMatrixStack.Push(device.GetProjectionMatrix());
    }

    void RestoreDeviceMatrices()
    {
        g_WorldMatrixStack.Pop();
        g_ViewMatrixStack.Pop();
        g_ProjectionMatrixStack.Pop();
        GfxDevice& device = GetGfxDevice();
        device.SetViewMatrix(g_ViewMatrixStack.GetMatrix());
        device.SetWorldMatrix(g_WorldMatrixStack.GetMatrix());
        device.SetProjectionMatrix(g_ProjectionMatrixStack.GetMatrix());
    }
}

void GL_CUSTOM_Vertex3(float x, float y, float z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}

void GL_CUSTOM_INTERNAL_CALL_Vertex(const Vector3f& v)
{
    GetGfxDevice().ImmediateVertex(v.x, v.y, v.z);
}

void GL_CUSTOM_INTERNAL_CALL_Color(const ColorRGBAf& c)
{
    GetGfxDevice().ImmediateColor(c.r, c.g, c.b, c.a);
}

void GL_CUSTOM_INTERNAL_CALL_TexCoord(const Vector3f& v)
{
    GetGfxDevice().ImmediateTexCoordAll(v.x, v.y, v.z);
}

void GL_CUSTOM_TexCoord2(float x, float y)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, 0.0f);
}

void GL_CUSTOM_TexCoord3(float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}

void GL_CUSTOM_MultiTexCoord2(int unit, float x, float y)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, 0.0f);
}

void GL_CUSTOM_MultiTexCoord3(int unit, float x, float y, float z)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}

void GL_CUSTOM_INTERNAL_CALL_MultiTexCoord(int unit, const Vector3f& v)
{
    GetGfxDevice().ImmediateTexCoord(unit, v.x, v.y, v.z);
}

void GL_CUSTOM_Begin(int mode)
{
    GfxPrimitiveType topology;
    switch (mode)
    {
        case 1: topology = kPrimitiveLines; break;
        case 4: topology = kPrimitiveTriangles; break;
        case 5: topology = kPrimitiveTriangleStrip; break;
        case 7: topology = kPrimitiveQuads; break;
        default:
            Scripting::RaiseMonoException("Invalid mode for GL.Begin");
            return;
    }
    GetGfxDevice().ImmediateBegin(topology, s_ScriptingCurrentChannels);
}

void GL_CUSTOM_End()
{
    GetGfxDevice().ImmediateEnd();
}

void GL_CUSTOM_LoadOrtho()
{
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, GetGfxDevice());
}

void GL_CUSTOM_LoadPixelMatrix()
{
    const Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    LoadPixelMatrix(camera->GetCameraRect(true), GetGfxDevice(), true, true);
}

void GL_CUSTOM_LoadPixelMatrixArgs(float left, float right, float bottom, float top)
{
    LoadPixelMatrix(Rectf(left, bottom, right - left, top - bottom), GetGfxDevice(), true, true);
}

void GL_CUSTOM_INTERNAL_CALL_Viewport(const Rectf& pixelRect)
{
    SetGLViewport(pixelRect);
}

void GL_CUSTOM_INTERNAL_CALL_LoadProjectionMatrix(const Matrix4x4f& mat)
{
    GetGfxDevice().SetProjectionMatrix(mat);
}

void GL_CUSTOM_LoadIdentity()
{
    GetGfxDevice().SetViewMatrix(Matrix4x4f::identity);
}

void GL_CUSTOM_INTERNAL_get_modelview(Matrix4x4f& value)
{
    value = GetGfxDevice().GetWorldViewMatrix();
}

void GL_CUSTOM_INTERNAL_set_modelview(const Matrix4x4f& value)
{
    GetGfxDevice().SetViewMatrix(value);
}

void GL_CUSTOM_INTERNAL_CALL_MultMatrix(const Matrix4x4f& mat)
{
    // Replaces the world matrix: the name is the script API's, nothing is multiplied.
    GetGfxDevice().SetWorldMatrix(mat);
}

void GL_CUSTOM_PushMatrix()
{
    SaveDeviceMatrices();
}

void GL_CUSTOM_PopMatrix()
{
    RestoreDeviceMatrices();
}

Matrix4x4f GL_CUSTOM_INTERNAL_CALL_GetGPUProjectionMatrix(const Matrix4x4f& proj, ScriptingBool renderIntoTexture)
{
    Matrix4x4f result = proj;
    GfxDevice& device = GetRealGfxDevice();
    const bool openGL = device.UsesOpenGLTextureCoords();
    device.CalculateDeviceProjectionMatrix(result, openGL, !openGL && renderIntoTexture != 0);
    return result;
}

ScriptingBool GL_Get_Custom_PropWireframe()
{
    return GetGfxDevice().GetWireframe() ? 1 : 0;
}

void GL_Set_Custom_PropWireframe(ScriptingBool value)
{
    GetGfxDevice().SetWireframe(value != 0);
}

ScriptingBool GL_Get_Custom_PropSRGBWrite()
{
    return GetGfxDevice().GetSRGBWrite() ? 1 : 0;
}

void GL_Set_Custom_PropSRGBWrite(ScriptingBool value)
{
    GetGfxDevice().SetSRGBWrite(value != 0);
}

ScriptingBool GL_Get_Custom_PropInvertCulling()
{
    return GetGfxDevice().GetUserBackfaceMode() ? 1 : 0;
}

void GL_Set_Custom_PropInvertCulling(ScriptingBool value)
{
    GetGfxDevice().SetUserBackfaceMode(value != 0);
}

void GL_CUSTOM_SetRevertBackfacing(ScriptingBool revertBackFaces)
{
    GetGfxDevice().SetUserBackfaceMode(revertBackFaces != 0);
}

void GL_CUSTOM_INTERNAL_CALL_Internal_Clear(ScriptingBool clearDepth, ScriptingBool clearColor, const ColorRGBAf& backgroundColor, float depth)
{
    unsigned flags = 0;
    if (clearColor != 0)
        flags |= kClearColorBit;
    if (clearDepth != 0)
        flags |= kClearDepthAndStencilBits;
    GraphicsHelper::Clear(flags, backgroundColor, depth, 0, *Techne::g_SharedPassContext);
}

void GL_CUSTOM_ClearWithSkybox(ScriptingBool clearDepth, ReadOnlyScriptingObjectOfType<Camera> camera)
{
    Camera::ClearWithSkybox(clearDepth != 0, camera.GetPtr());
}

void GL_CUSTOM_InvalidateState()
{
    SaveDeviceMatrices();
    GetGfxDevice().InvalidateState();
    RestoreDeviceMatrices();
}

void GL_CUSTOM_IssuePluginEvent(int eventID)
{
    GetGfxDevice().InsertCustomMarker(eventID);
}

void GL_CUSTOM_RenderTargetBarrier()
{
    GetGfxDevice().RenderTargetBarrier();
}
