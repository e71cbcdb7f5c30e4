#pragma once

// A headless scene for realtime GI end to end: one GI system of 16 x 16 texels at (8, 8)
// of a 64 x 64 atlas, whose upper rows face the sky, lit by the objects a test places in
// its scene mapping; the runtime manager loads its data from a folder our writer makes.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GISceneManager.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Tests/Integration/ShaderDrawing/GIAlbedoScene.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

namespace ShaderDrawing
{
    class GIRuntimeSceneTest : public GIAlbedoDrawingTest
    {
    protected:
        void SetUp() override
        {
            GIAlbedoDrawingTest::SetUp();
            if (m_Device == nullptr)
                return;
            m_StartedGI = !EnlightenRuntimeManager::IsAvailable();
            if (m_StartedGI)
                EnlightenRuntimeManager::InitializeClass();
            m_Settings = Make<LightmapSettings>();
            m_PreviousSettings = GetManagerFromContext(kLightmapSettingsSlot);
            SetManagerPtrInContext(kLightmapSettingsSlot, m_Settings);
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                m_Lights.Clear();
                if (m_StartedGI)
                    EnlightenRuntimeManager::CleanupClass();
                SetManagerPtrInContext(kLightmapSettingsSlot, m_PreviousSettings);
            }
            GIAlbedoDrawingTest::TearDown();
        }

        // The system's data written, the one record of the object placed in it at st, and the
        // scene loaded; the GI hook has not run yet.
        void LoadOneSystemScene(Object& object, const Vector4f& st = Vector4f(1, 1, 0, 0))
        {
            m_System.hash.hashData.u64[0] = 0x5E7;
            m_System.albedoWidth = m_System.albedoHeight = m_System.outputWidth = m_System.outputHeight = 16;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    m_System.points.insert(m_System.points.end(), {float(x), 0.0f, float(y), 0.0f, y < 8 ? 1.0f : -1.0f, 0.0f});
            ASSERT_TRUE(WriteGIDataFolder(m_Folder + "/Scenes/GI/Meadow", {m_System}, {}));
            EnlightenSceneMapping mapping;
            dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
            EnlightenSystemInformation record;
            record.rendererIndex = 0;
            record.rendererSize = 1;
            record.atlasIndex = 0;
            record.atlasOffsetX = record.atlasOffsetY = 8;
            record.inputSystemHash = record.radiositySystemHash = m_System.hash;
            systems.push_back(record);
            dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = 64;
            atlas.atlasHash.hashData.u64[0] = 0xA71A5;
            atlases.push_back(atlas);
            dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
            EnlightenRendererInformation rendererRecord;
            rendererRecord.renderer = PPtr<Object>(object.GetInstanceID());
            rendererRecord.dynamicLightmapSTInSystem = st;
            rendererRecord.systemId = 0;
            renderers.push_back(rendererRecord);
            mapping.SetSystems(systems);
            mapping.SetSystemAtlases(atlases);
            mapping.SetRenderers(renderers);
            mapping.BuildRemapTables();
            m_Settings->SetEnlightenSceneMapping(mapping);
            EnlightenRuntimeManager::Get()->SceneLoadedRuntime(m_Folder + "/Scenes/Meadow.scene");
        }

        static void RunGIFrames(int count)
        {
            for (int frame = 0; frame < count; ++frame)
                GISceneManager::Get()->Update();
        }

        bool m_StartedGI = false;
        LightmapSettings* m_Settings = nullptr;
        Object* m_PreviousSettings = nullptr;
        GISystemDescription m_System;
        LightTestScene m_Lights;
    };
}
