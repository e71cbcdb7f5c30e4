#pragma once

// Halos: soft glowing sprites around points. Every halo of a scene is an entry of the
// scene's halo manager, which draws them all in one strip as a camera renderable at
// queue 3000; the Halo component keeps one entry at its game object.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Renderable.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace Orlim { class Material; }

class Halo : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(Halo, Behaviour, 122)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Halo(MemLabelId label, ObjectCreationMode mode);
    ~Halo() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void TransformChanged();

    const ColorRGBA32& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA32& color);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int GetHandle() const { return m_Handle; }

    static void InitializeClass();

private:
    void UpdateEntry();

    ColorRGBA32 m_Color;
    float m_Size;
    int m_Handle;
};

class HaloManager : public LevelGameManager, public Renderable
{
    ORLIM_DECLARE_OBJECT_CLASS(HaloManager, LevelGameManager, 127)
public:
    struct Halo
    {
        Vector3f position;
        ColorRGBA32 color;
        float size;
        int handle;
        uint32_t layers;
    };
    enum { kRenderQueue = 3000, kMaxHalos = 3120, kVerticesPerHalo = 21 };

    HaloManager(MemLabelId label, ObjectCreationMode mode);
    ~HaloManager() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layers);
    void DeleteHalo(int handle);
    const dynamic_array<Halo>& GetHalos() const { return m_Halos; }

    void RenderRenderable(const CullResults& results, Techne::ShaderPassContext& passContext) override;

private:
    dynamic_array<Halo> m_Halos;
    bool m_Registered;
};

class HaloLayer : public Behaviour
{
    ORLIM_DECLARE_OBJECT_CLASS(HaloLayer, Behaviour, 125)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    HaloLayer(MemLabelId label, ObjectCreationMode mode);
    ~HaloLayer() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// The scene's halo manager, or null.
HaloManager* GetHaloManager();
// The halo material, made on first use from "Hidden/Internal-Halo"; null without the shader.
Orlim::Material* GetHaloMaterial();
