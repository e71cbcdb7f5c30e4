/*
 * Builds a small scene in a temporary folder and drives the realtime GI runtime over it. Tests
 * first add systems, atlases, probe sets and lights; the Add calls for GI data only fill vectors
 * and a probe asset. LoadScene then writes those descriptions to disk, copies the records into a
 * scene mapping and tells the manager that a scene was loaded, and Frame runs one update. The
 * vectors survive a load, so a test can edit them and load again to act out a scene change. The
 * image hooks read two shared colours at each render, so a colour has to be set before the frame
 * or update that should see it.
 */
#pragma once

// A scene for the realtime GI runtime: lightmap settings whose scene mapping names the
// systems a test adds, their GI folder written by our writer, and albedo images drawn
// by a stand-in for the GPU renders (GI tests have no graphics device).
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GIFastUpdates.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/LightTestScene.h"
#include "Tools/GIDataWriter/GIDataWriter.h"

namespace GIRuntimeTesting
{
    // Every albedo texel this grey, every emission texel this colour.
    inline ColorRGBA32& Albedo()
    {
        // One object is shared by the whole program, and tests assign through the returned
        // reference. A value therefore outlives its test, which is why SetUp puts the default
        // back.
        static ColorRGBA32 albedo(128, 128, 128, 255);
        return albedo;
    }
    inline ColorRGBA32& Emission()
    {
        static ColorRGBA32 emission(0, 0, 0, 0);
        return emission;
    }

    inline bool FillAlbedo(int width, int height, const dynamic_array<AlbedoRendererObject>&, ColorRGBA32* output, int downsample, int, int, bool, const ChartMask*)
    {
        // Each downsample step halves both sides: an 8 x 8 image with downsample 1 gets 4 * 4 = 16
        // texels. Writing the full size would run past a buffer made for the reduced image.
        for (int i = 0; i < (width >> downsample) * (height >> downsample); ++i)
            output[i] = Albedo();
        return true;
    }
    inline bool FillEmission(int width, int height, const dynamic_array<AlbedoRendererObject>&, ColorRGBA32* output, int downsample, int, int, bool, const ChartMask*)
    {
        for (int i = 0; i < (width >> downsample) * (height >> downsample); ++i)
            output[i] = Emission();
        return true;
    }

    inline Hash128 HashOf(uint64_t value)
    {
        Hash128 hash;
        hash.hashData.u64[0] = value;
        // The fixed second word keeps even HashOf(0) from being the all-zero hash.
        hash.hashData.u64[1] = 0x6172;
        return hash;
    }

    // A light shining straight down.
    inline Quaternionf Downward() { return AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707963f); }

    // Holds one scene and the one runtime manager for a test; the manager is created and destroyed
    // around each test, so no loaded system carries over.
    class GIRuntimeTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // mkdtemp replaces the X characters in place, so the pattern has to be a writable
            // array.
            char pattern[] = "/tmp/orlim-gi-runtime-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            m_Folder = pattern;
            m_Settings = LightTestScene::Produce<LightmapSettings>();
            m_Settings->Reset();
            // The settings go into their slot before the manager is created, so that it finds them
            // from the start.
            SetManagerPtrInContext(kLightmapSettingsSlot, m_Settings);
            SetGIImageRenderFunctions(&FillAlbedo, &FillEmission);
            Albedo() = ColorRGBA32(128, 128, 128, 255);
            Emission() = ColorRGBA32(0, 0, 0, 0);
            EnlightenRuntimeManager::InitializeClass();
            // A fixed count keeps the number of workers independent of the machine: the default 25
            // percent of 8 cores gives 2.
            Manager().SetProcessorCount(8);
        }

        void TearDown() override
        {
            // The order matters: lights and then the manager go first, while the settings and the
            // probe asset they may refer to still exist. The objects are destroyed after that, and
            // the folder is removed last.
            m_Lights.Clear();
            EnlightenRuntimeManager::CleanupClass();
            SetGIImageRenderFunctions(nullptr, nullptr);
            SetManagerPtrInContext(kLightmapSettingsSlot, nullptr);
            if (m_Probes != nullptr)
                DestroySingleObject(m_Probes);
            DestroySingleObject(m_Settings);
            std::filesystem::remove_all(m_Folder);
        }

        static EnlightenRuntimeManager& Manager() { return *EnlightenRuntimeManager::Get(); }

        // A system at (x, y) of atlas atlasIndex (-1: none), its data written unless skipped.
        GISystemDescription& AddSystem(uint64_t id, int atlasIndex, int x = 0, int y = 0, int size = 8)
        {
            GISystemDescription system;
            system.hash = HashOf(id);
            system.outputWidth = system.outputHeight = size;
            system.albedoWidth = system.albedoHeight = size;
            m_Descriptions.push_back(system);
            EnlightenSystemInformation record;
            record.atlasIndex = atlasIndex;
            record.atlasOffsetX = x;
            record.atlasOffsetY = y;
            // One hash serves as both the input and the radiosity hash, and it also names the
            // description, so the mapping and the written files agree.
            record.inputSystemHash = record.radiositySystemHash = system.hash;
            m_Systems.push_back(record);
            // The reference points into a vector, so adjust the description before the next
            // AddSystem, which may move the elements, and before LoadScene, which writes them.
            return m_Descriptions.back();
        }

        void AddAtlas(uint64_t id, int size, int firstSystem = 0)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.atlasSize = size;
            // The offset keeps atlas hashes apart from the system hashes made from the small ids
            // that tests use.
            atlas.atlasHash = HashOf(0xA71A5 + id);
            atlas.firstSystemId = firstSystem;
            m_Atlases.push_back(atlas);
        }

        void AddProbeSet(uint64_t id, const std::vector<Vector3f>& positions)
        {
            GIProbeSetDescription probeSet;
            probeSet.hash = HashOf(id);
            probeSet.probeCount = int(positions.size());
            for (const Vector3f& p : positions)
                probeSet.positions.insert(probeSet.positions.end(), {p.x, p.y, p.z});
            m_ProbeSetDescriptions.push_back(probeSet);
            // A second call replaces m_Probes without destroying the earlier asset; a test that
            // calls this twice has to keep and destroy the first one itself.
            m_Probes = LightTestScene::Produce<LightProbes>();
            LightProbes::LightProbeData data;
            // The set starts at probe 0 of its asset, and the positions are stored in the same
            // order as in the written description, so coefficient i belongs to position i.
            data.m_ProbeSets.push_back(ProbeSetIndex{probeSet.hash, 0, probeSet.probeCount});
            for (const Vector3f& p : positions)
                data.m_Positions.push_back(p);
            m_Probes->SetLightProbeData(data);
            m_Settings->SetLightProbes(m_Probes);
        }

        // Writes the folder, installs the mapping and loads it as a scene load does.
        void LoadScene(const std::vector<std::string>& skip = {})
        {
            // The folder GI/Forest pairs with the scene path Forest.scene passed at the end. A
            // failed write leaves only this helper, not the calling test.
            ASSERT_TRUE(WriteGIDataFolder(m_Folder + "/GI/Forest", m_Descriptions, m_ProbeSetDescriptions, skip));
            EnlightenSceneMapping mapping;
            dynamic_array<EnlightenSystemInformation> systems(kMemTempAlloc);
            systems.assign(m_Systems.begin(), m_Systems.end());
            dynamic_array<EnlightenSystemAtlasInformation> atlases(kMemTempAlloc);
            atlases.assign(m_Atlases.begin(), m_Atlases.end());
            dynamic_array<EnlightenRendererInformation> renderers(kMemTempAlloc);
            renderers.assign(m_Renderers.begin(), m_Renderers.end());
            dynamic_array<EnlightenTerrainChunksInformation> chunks(kMemTempAlloc);
            chunks.assign(m_TerrainChunks.begin(), m_TerrainChunks.end());
            mapping.SetSystems(systems);
            mapping.SetSystemAtlases(atlases);
            mapping.SetRenderers(renderers);
            mapping.SetTerrainChunks(chunks);
            // The tables are built once all the lists are in, and before the mapping is handed to
            // the settings.
            mapping.BuildRemapTables();
            m_Settings->SetEnlightenSceneMapping(mapping);
            Manager().SceneLoadedRuntime(m_Folder + "/Forest.scene");
        }

        Light& AddSun(float intensity = 1.0f)
        {
            // The quarter turn about x takes the light's +z axis to -y. The position is of no
            // account for a directional light.
            Light& light = m_Lights.AddLight(kLightDirectional, Vector3f(0, 5, 0), 10.0f, Downward());
            light.SetIntensity(intensity);
            return light;
        }

        // One frame of the GI hook.
        void Frame() { GISceneManager::Get()->Update(); }

        // The atlas texel at (x, y) of texture index of the system's atlas.
        ColorRGBA32 AtlasTexel(const Hash128& system, int index, int x, int y)
        {
            // Coordinates are those of the atlas, so callers add the system's own offset. If there
            // is no texture the check fails but a zero texel is returned, and the test carries on.
            Texture2D* texture = Manager().GetSystemTexture(system, index);
            ColorRGBA32 texel(0, 0, 0, 0);
            EXPECT_NE(texture, nullptr);
            if (texture != nullptr)
            {
                EXPECT_TRUE(texture->GetPixels(x, y, 1, 1, 0, &texel));
            }
            return texel;
        }

        std::string m_Folder;
        // Settings and probes are raw pointers destroyed by TearDown, not by a destructor.
        LightmapSettings* m_Settings = nullptr;
        LightProbes* m_Probes = nullptr;
        LightTestScene m_Lights;
        // m_Descriptions says what is written to disk and m_Systems what the mapping asks for.
        // AddSystem fills them in step, so a test that removes a system removes it from both.
        std::vector<GISystemDescription> m_Descriptions;
        std::vector<GIProbeSetDescription> m_ProbeSetDescriptions;
        std::vector<EnlightenSystemInformation> m_Systems;
        std::vector<EnlightenSystemAtlasInformation> m_Atlases;
        std::vector<EnlightenRendererInformation> m_Renderers;
        std::vector<EnlightenTerrainChunksInformation> m_TerrainChunks;
    };
}
