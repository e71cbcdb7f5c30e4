// The billboard asset and renderer calls as scripts make them, on objects made here and
// handed to the script.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Export/Tests/BindingTestEnvironment.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Graphics/Billboard/BillboardAsset.h"
#include "Runtime/Graphics/Billboard/BillboardRenderer.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
    // Passes each object's script wrapper as a reference argument, in list order, to a static
    // method of the script class "BillboardBindingCases". The list's length matters, because the
    // method is looked up by name and argument count. A null result turns into "<null>", so a
    // missing case also fails the caller's string comparison.
    std::string BillboardCase(const char* name, std::initializer_list<Object*> objects)
    {
        std::vector<void*> arguments;
        for (Object* object : objects)
            arguments.push_back(Scripting::ScriptingWrapperFor(object));
        MonoObject* result = InvokeScriptCase("BillboardBindingCases", name, arguments.data(), int(arguments.size()));
        return result != nullptr ? scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)) : std::string("<null>");
    }

    template<class T> T* NewObject()
    {
        // The cast is unchecked and relies on Produce being given T's own class ID. Reset runs
        // before AwakeFromLoad, so the object wakes with its defaults set. The caller owns the
        // result and has to destroy it.
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        object->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return object;
    }

    // A quad cutout: 4 vertices in the unit square and two triangles.
    BillboardAsset* NewQuadAsset()
    {
        BillboardAsset* asset = NewObject<BillboardAsset>();
        Billboard& data = asset->GetWritableData();
        data.width = 2.0f;
        data.height = 3.0f;
        data.bottom = 0.5f;
        data.imageTexCoords.push_back(Vector4f(0, 0, 1, 1));
        const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        data.vertices.assign(corners, corners + 4);
        // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way.
        const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        data.indices.assign(triangles, triangles + 6);
        return asset;
    }
}

TEST(BillboardBindings, TheAssetsFieldsReadAndWriteAndItsCountsFollowItsArrays)
{
    BillboardAsset* asset = NewQuadAsset();
    // The 1, 4 and 6 match the quad's one image rectangle, four vertices and six indices.
    EXPECT_EQ(BillboardCase("Fields", {asset}), "2 3 0.5 1 4 6 4 -1 no material");
    // The asset was built with width 2, so 4 here shows that the script's write reached the native
    // object and not a copy.
    EXPECT_EQ(asset->GetData().width, 4.0f);
    DestroySingleObject(asset);
}

TEST(BillboardBindings, APreviewMeshHasAFrontAndABackCopyAndARenderMeshTheCutoutAsCoordinates)
{
    BillboardAsset* asset = NewQuadAsset();
    // 8 vertices, 12 indices, index 6 is index 2 of the asset plus 4, the back copies face
    // -z; vertex 5 is corner (1, 0): x (1 - 0.5) x 2, y 0 x 3 + 0.5. The render mesh: the
    // cutout as first coordinates and every position at the pivot.
    EXPECT_EQ(BillboardCase("PreviewMesh", {asset}), "8 12 6 -1 -1 1 1 0.5 4 6 1 0 0 NullReferenceException:");
    DestroySingleObject(asset);
}

TEST(BillboardBindings, ARendererTakesAndDropsItsAsset)
{
    BillboardAsset* asset = NewQuadAsset();
    Orlim::GameObject* gameObject = NewObject<Orlim::GameObject>();
    // NewObject is not used here: the renderer is reset and attached without an AwakeFromLoad call
    // of its own.
    BillboardRenderer* renderer = static_cast<BillboardRenderer*>(Object::Produce(BillboardRenderer::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    renderer->Reset();
    gameObject->AddComponentInternal(renderer);
    EXPECT_EQ(BillboardCase("RendererAsset", {renderer, asset}), "none same none");
    // The renderer needs no destroy call because it belongs to the game object. The asset is no
    // component, so it is destroyed separately, after the renderer that referred to it.
    DestroyObjectHighLevel(gameObject, true);
    DestroySingleObject(asset);
}

TEST(BillboardBindings, MaterialPropertiesForAScriptsDrawHoldTheAssetTheInstanceAndTheCamera)
{
    BillboardAsset* asset = NewQuadAsset();
    // The nullptr ends the list of component names.
    Orlim::GameObject& holder = CreateGameObject("Billboard camera", "Transform", "Camera", nullptr);
    Camera* camera = holder.QueryComponent<Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(BillboardCase("MaterialProperties", {asset, camera}), "2,3,0.5,0 2,3,0.5 0 NullReferenceException NullReferenceException:GetRef")
        << "the instance data, the asset's width, height and bottom, the old value cleared; a null camera, then a null block";
    DestroyObjectHighLevel(&holder, true);
    DestroySingleObject(asset);
}
