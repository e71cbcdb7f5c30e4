#pragma once

// Lights on active game objects, registered with the light manager as a loaded scene's
// are, placed and turned by their transforms; removed again with the scene. And a
// renderer that is only a layer, for the nodes per-object light culling reads.

#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/TestGameObjects.h"

class LayerOnlyRenderer : public BaseRenderer
{
public:
    LayerOnlyRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override {}
    int layer = 0;
};

class LightTestScene
{
public:
    ~LightTestScene() { Clear(); }

    Light& AddLight(LightType type, const Vector3f& position, float range = 10.0f, const Quaternionf& rotation = Quaternionf::identity())
    {
        using Orlim::GameObject;
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        Transform* transform = Produce<Transform>();
        transform->Reset();
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        gameObject->AddComponentInternal(transform);
        Light* light = Produce<Light>();
        light->Reset();
        light->SetRange(range);
        gameObject->AddComponentInternal(light);
        light->SetType(type);
        gameObject->Activate();
        light->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Objects.push_back(gameObject);
        return *light;
    }

    void Clear()
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
        {
            Orlim::GameObject* gameObject = m_Objects[i];
            gameObject->Deactivate(Orlim::kNormalDeactivate);
            DestroyGameObjectAndComponents(*gameObject);
        }
        m_Objects.clear();
    }

    template<class T> static T* Produce()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

private:
    std::vector<Orlim::GameObject*> m_Objects;
};

// One quality level with every shadow out to the distance, current and in the context;
// the caller destroys it after taking it out of the context.
inline QualitySettings* InstallShadowQuality(float shadowDistance)
{
    QualitySettings* quality = LightTestScene::Produce<QualitySettings>();
    quality->Reset();
    quality->GetQualitySettingsForEditing().assign(1, QualitySettings::QualitySetting());
    quality->GetQualitySettingsForEditing()[0].shadowDistance = shadowDistance;
    quality->GetQualitySettingsForEditing()[0].shadows = QualitySettings::kShadowsAll;
    quality->SetStoredCurrentIndex(0);
    SetManagerPtrInContext(kQualitySettingsSlot, quality);
    return quality;
}
