// The script calls of the screen-space GUI elements and the camera's GUI layer, and the
// gizmo calls, which this player never draws: each is empty or answers a constant.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Export/MonoICallRegistration.h"
#include "Runtime/Export/ScriptingObjectOfType.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    typedef ReadOnlyScriptingObjectOfType<GUIElement> ElementArg;
    typedef ReadOnlyScriptingObjectOfType<GUITexture> TextureElementArg;

    Rectf CameraRect(ReadOnlyScriptingObjectOfType<Camera> camera) { return GetCameraOrWindowRect(camera.GetPtr()); }

    // ---- OrlimEngine.GUIElement

    ScriptingBool GUIElement_CUSTOM_INTERNAL_CALL_HitTest(ElementArg self, const Vector3f* screenPosition, ReadOnlyScriptingObjectOfType<Camera> camera)
    {
        ORLIM_SELF_OR_RETURN(element, self, false)
        return element->HitTest(Vector2f(screenPosition->x, screenPosition->y), CameraRect(camera));
    }

    Rectf GUIElement_CUSTOM_GetScreenRect(ElementArg self, ReadOnlyScriptingObjectOfType<Camera> camera)
    {
        ORLIM_SELF_OR_RETURN(element, self, Rectf(0, 0, 0, 0))
        return element->GetScreenRect(CameraRect(camera));
    }

    // ---- OrlimEngine.GUITexture

    void GUITexture_CUSTOM_INTERNAL_get_color(TextureElementArg self, ColorRGBAf* out)
    {
        ORLIM_SELF_OR_RETURN(element, self)
        *out = element->GetColor();
    }

    void GUITexture_CUSTOM_INTERNAL_set_color(TextureElementArg self, const ColorRGBAf* value)
    {
        ORLIM_SELF_OR_RETURN(element, self)
        element->SetColor(*value);
    }

    MonoObject* GUITexture_Get_Custom_PropTexture(TextureElementArg self)
    {
        ORLIM_SELF_OR_RETURN(element, self, nullptr)
        return Scripting::ScriptingWrapperFor(element->GetTexture());
    }

    void GUITexture_Set_Custom_PropTexture(TextureElementArg self, ReadOnlyScriptingObjectOfType<Texture> texture)
    {
        ORLIM_SELF_OR_RETURN(element, self)
        element->SetTexture(texture.GetPtr());
    }

    void GUITexture_CUSTOM_INTERNAL_get_pixelInset(TextureElementArg self, Rectf* out)
    {
        ORLIM_SELF_OR_RETURN(element, self)
        *out = element->GetPixelInset();
    }

    void GUITexture_CUSTOM_INTERNAL_set_pixelInset(TextureElementArg self, const Rectf* value)
    {
        ORLIM_SELF_OR_RETURN(element, self)
        element->SetPixelInset(*value);
    }

    // A fresh object on every call: changing it leaves the element as it was.
    MonoObject* GUITexture_Get_Custom_PropBorder(TextureElementArg self)
    {
        ORLIM_SELF_OR_RETURN(element, self, nullptr)
        RectOffset* offset = ORLIM_NEW(RectOffset, kMemEditorGui)();
        element->GetBorders(offset->m_Left, offset->m_Right, offset->m_Top, offset->m_Bottom);
        MonoObject* managed = scripting_object_new(GetScriptingManager().GetCommonClasses().rectOffset);
        ScriptingObjectWithIntPtrField<RectOffset>{managed}.SetPtr(offset);
        return managed;
    }

    void GUITexture_Set_Custom_PropBorder(TextureElementArg self, ScriptingObjectWithIntPtrField<RectOffset> border)
    {
        // The offset is read before the receiver is tested.
        ORLIM_HOLDER_OR_RETURN(offset, border)
        ORLIM_SELF_OR_RETURN(element, self)
        element->SetBorders(offset->m_Left, offset->m_Right, offset->m_Top, offset->m_Bottom);
    }

    // ---- OrlimEngine.GUILayer

    MonoObject* GUILayer_CUSTOM_INTERNAL_CALL_HitTest(ReadOnlyScriptingObjectOfType<GUILayer> self, const Vector3f* screenPosition)
    {
        ORLIM_SELF_OR_RETURN(layer, self, nullptr)
        return Scripting::ScriptingWrapperFor(layer->HitTest(Vector2f(screenPosition->x, screenPosition->y)));
    }

    // ---- OrlimEngine.Gizmos

    void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*) {}
    void Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere(const Vector3f*, float) {}
    void Gizmos_CUSTOM_INTERNAL_CALL_DrawCube(const Vector3f*, const Vector3f*) {}
    void Gizmos_CUSTOM_INTERNAL_CALL_DrawMesh(MonoObject*, int, const Vector3f*, const void*, const Vector3f*) {}
    void Gizmos_CUSTOM_INTERNAL_CALL_DrawIcon(const Vector3f*, ICallString, ScriptingBool) {}
    void Gizmos_CUSTOM_INTERNAL_CALL_DrawGUITexture(const Rectf*, MonoObject*, int, int, int, int, MonoObject*) {}
    void Gizmos_CUSTOM_INTERNAL_get_color(ColorRGBAf* out) { *out = ColorRGBAf(1, 1, 1, 1); }
    void Gizmos_CUSTOM_INTERNAL_set_color(const ColorRGBAf*) {}
    void Gizmos_CUSTOM_INTERNAL_get_matrix(Matrix4x4f* out) { *out = Matrix4x4f::identity; }
    void Gizmos_CUSTOM_INTERNAL_set_matrix(const Matrix4x4f*) {}
    void Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum(const Vector3f*, float, float, float, float) {}

    template<class Function>
    void Register(const char* name, Function function)
    {
        RegisterInternalCall(name, reinterpret_cast<const void*>(function));
    }
}

void ExportGUIElementBindings()
{
    Register("OrlimEngine.GUIElement::INTERNAL_CALL_HitTest", &GUIElement_CUSTOM_INTERNAL_CALL_HitTest);
    Register("OrlimEngine.GUIElement::GetScreenRect", &GUIElement_CUSTOM_GetScreenRect);
    Register("OrlimEngine.GUITexture::INTERNAL_get_color", &GUITexture_CUSTOM_INTERNAL_get_color);
    Register("OrlimEngine.GUITexture::INTERNAL_set_color", &GUITexture_CUSTOM_INTERNAL_set_color);
    Register("OrlimEngine.GUITexture::get_texture", &GUITexture_Get_Custom_PropTexture);
    Register("OrlimEngine.GUITexture::set_texture", &GUITexture_Set_Custom_PropTexture);
    Register("OrlimEngine.GUITexture::INTERNAL_get_pixelInset", &GUITexture_CUSTOM_INTERNAL_get_pixelInset);
    Register("OrlimEngine.GUITexture::INTERNAL_set_pixelInset", &GUITexture_CUSTOM_INTERNAL_set_pixelInset);
    Register("OrlimEngine.GUITexture::get_border", &GUITexture_Get_Custom_PropBorder);
    Register("OrlimEngine.GUITexture::set_border", &GUITexture_Set_Custom_PropBorder);
    Register("OrlimEngine.GUILayer::INTERNAL_CALL_HitTest", &GUILayer_CUSTOM_INTERNAL_CALL_HitTest);
}

void ExportGizmoBindings()
{
    // The wire forms do nothing either: they share the solid forms' functions.
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawLine", &Gizmos_CUSTOM_INTERNAL_CALL_DrawLine);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawWireSphere", &Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawSphere", &Gizmos_CUSTOM_INTERNAL_CALL_DrawSphere);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawWireCube", &Gizmos_CUSTOM_INTERNAL_CALL_DrawCube);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawCube", &Gizmos_CUSTOM_INTERNAL_CALL_DrawCube);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawMesh", &Gizmos_CUSTOM_INTERNAL_CALL_DrawMesh);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawWireMesh", &Gizmos_CUSTOM_INTERNAL_CALL_DrawMesh);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawIcon", &Gizmos_CUSTOM_INTERNAL_CALL_DrawIcon);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawGUITexture", &Gizmos_CUSTOM_INTERNAL_CALL_DrawGUITexture);
    Register("OrlimEngine.Gizmos::INTERNAL_get_color", &Gizmos_CUSTOM_INTERNAL_get_color);
    Register("OrlimEngine.Gizmos::INTERNAL_set_color", &Gizmos_CUSTOM_INTERNAL_set_color);
    Register("OrlimEngine.Gizmos::INTERNAL_get_matrix", &Gizmos_CUSTOM_INTERNAL_get_matrix);
    Register("OrlimEngine.Gizmos::INTERNAL_set_matrix", &Gizmos_CUSTOM_INTERNAL_set_matrix);
    Register("OrlimEngine.Gizmos::INTERNAL_CALL_DrawFrustum", &Gizmos_CUSTOM_INTERNAL_CALL_DrawFrustum);
}
