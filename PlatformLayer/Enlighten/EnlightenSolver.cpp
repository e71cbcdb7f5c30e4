// The kit's realtime objects and its solver: what each object reads from its
// precomputed blocks, the direct-light solve into the kit's own buffers and the
// hand-over into the host's output memory (see EnlightenRuntime.h).
#include "PlatformLayer/Enlighten/EnlightenRuntime.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
    using namespace Enlighten;

    // Brightest channel value the RGBM output can hold. Whoever decodes the texels must multiply
    // by the same 5, so the two have to change together.
    const float kIrradianceRange = 5.0f;
    const int kPointFloats = 6;

    // Hands out a pointer into the object itself, not a copy, so what callers get is valid only as
    // long as the object is.
    const void* Block(const void* object, int index, uint32_t& size)
    {
        size = GetObjectBlockSize(object, index);
        return GetObjectBlock(object, index);
    }

    // A missing or short block reads as 0, which callers can't tell from a stored 0. The memcpy
    // reads the value without asking for int alignment.
    int LeadingInt(const void* object)
    {
        uint32_t size = 0;
        const void* block = Block(object, 0, size);
        if (block == nullptr || size < 4)
            return 0;
        int32_t value = 0;
        memcpy(&value, block, 4);
        return value;
    }

    // The sample points, or null when the block does not hold exactly one per texel.
    const float* WorkspacePoints(const InputWorkspace* workspace, int& count)
    {
        // Set before the first exit, so a null result comes with a count of 0 and loops over the
        // points do nothing.
        count = 0;
        if (workspace == nullptr)
            return nullptr;
        const KitSizes sizes = GetWorkspaceSizes(workspace);
        uint32_t size = 0;
        const void* block = Block(workspace, 2, size);
        // Worked out in 64 bits so large sizes don't wrap before the comparison. A 64 x 64 output
        // needs 4096 x 6 x 4 = 98304 bytes; one byte more or less and the workspace counts as
        // having no points.
        const uint64_t wanted = uint64_t(sizes.width) * uint64_t(sizes.height) * kPointFloats * sizeof(float);
        if (block == nullptr || wanted == 0 || size != wanted)
            return nullptr;
        count = sizes.width * sizes.height;
        return static_cast<const float*>(block);
    }

    // A zeroed image of 4 bytes per texel with no row padding, or null when memory runs out. The
    // caller owns it and gives it back with Geo::AlignedFree.
    uint8_t* NewImage(int width, int height)
    {
        const size_t bytes = size_t(width) * size_t(height) * 4;
        // An empty image still asks for 4 bytes, so null means a failed allocation and not a zero
        // size.
        uint8_t* image = static_cast<uint8_t*>(Geo::AlignedMalloc(bytes > 0 ? bytes : 4, 16));
        if (image != nullptr)
            memset(image, 0, bytes);
        return image;
    }

    float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

    // Takes the distance as a fraction of the light's range. A light without a table keeps full
    // weight up to its range, where LightAt cuts it off.
    float FalloffAt(const InputLightFalloffTable* table, float distance)
    {
        if (table == nullptr)
            return 1.0f;
        // The sample positions fall from 1 to 0; interpolate between neighbours.
        const float* at = InputLightFalloffTable::g_TableSampleIndices;
        for (int i = 0; i + 1 < InputLightFalloffTable::kTableSize; ++i)
            if (distance <= at[i] && distance >= at[i + 1])
            {
                const float span = at[i] - at[i + 1];
                // With neighbouring samples at 0.6 and 0.4, a distance of 0.5 gives t = 0.5 and
                // the mean of their two entries. Equal neighbours would divide by zero, so they
                // take the farther index's entry.
                const float t = span > 0.0f ? (distance - at[i + 1]) / span : 0.0f;
                return table->m_Table[i + 1] + (table->m_Table[i] - table->m_Table[i + 1]) * t;
            }
        return distance > 1.0f ? 0.0f : table->m_Table[InputLightFalloffTable::kTableSize - 1];
    }

    // The light arriving at a point from one light, and the unit direction toward it.
    bool LightAt(const InputLight& light, const float* position, float* toLight, float& weight)
    {
        // False means the light adds nothing here. toLight and weight may then be unset or half
        // worked out, so callers skip the light without reading them.
        weight = 0.0f;
        if (light.m_Type == LIGHT_TYPE_DIRECTIONAL)
        {
            // m_Direction is the way the light travels, so it is negated to point back at the
            // light. It is normalised here, and a zero vector is turned down because it has no
            // direction.
            const float d[3] = {-light.m_Direction.x, -light.m_Direction.y, -light.m_Direction.z};
            const float length = std::sqrt(Dot(d, d));
            if (length <= 0.0f)
                return false;
            for (int i = 0; i < 3; ++i)
                toLight[i] = d[i] / length;
            weight = 1.0f;
            return true;
        }
        if (light.m_Type != LIGHT_TYPE_POINT && light.m_Type != LIGHT_TYPE_SPOT)
            return false;
        const float v[3] = {light.m_Position.x - position[0], light.m_Position.y - position[1], light.m_Position.z - position[2]};
        const float distance = std::sqrt(Dot(v, v));
        // A point exactly at the light has no direction and would divide by zero below. The range
        // test keeps the fraction passed to FalloffAt below 1.
        if (distance <= 0.0f || light.m_Range <= 0.0f || distance >= light.m_Range)
            return false;
        for (int i = 0; i < 3; ++i)
            toLight[i] = v[i] / distance;
        weight = FalloffAt(light.m_FalloffTable, distance / light.m_Range);
        if (light.m_Type == LIGHT_TYPE_SPOT)
        {
            const float forward[3] = {light.m_Direction.x, light.m_Direction.y, light.m_Direction.z};
            // The cosine between the cone's axis and the ray from the light to the point. Unlike
            // the directional case, m_Direction isn't normalised here, so the cone test relies on
            // it having unit length.
            const float cosine = -Dot(toLight, forward);
            // Both angles are full cone angles in radians, hence the halves. The wider cone has
            // the smaller cosine, so outer is normally below inner.
            const float outer = std::cos(light.m_ConeAngle * 0.5f), inner = std::cos(light.m_InnerConeAngle * 0.5f);
            if (cosine <= outer)
                return false;
            // With cones of 60 and 40 degrees, outer is 0.866 and inner 0.940, so a cosine of 0.9
            // keeps about 0.46 of the weight. The second test avoids dividing by zero when both
            // cones are equal, which gives a hard edge.
            if (cosine < inner && inner > outer)
                weight *= (cosine - outer) / (inner - outer);
        }
        return weight > 0.0f;
    }

    uint8_t ToByte(float value)
    {
        // Clamps first, since converting a value outside the byte's range would wrap. Adding 0.5
        // below rounds to nearest, so 0.5 becomes 128.
        const float v = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
        return uint8_t(int(v * 255.0f + 0.5f));
    }

    void EncodeRGBM(const float* rgb, uint8_t* texel)
    {
        float m = std::fmax(rgb[0], std::fmax(rgb[1], rgb[2])) / kIrradianceRange;
        m = m > 1.0f ? 1.0f : m;
        // Rounding up keeps m from falling below the true maximum, so the quotients below stay
        // within 1 and lose nothing to clamping. For (1.01, 0, 0), m is 0.202, rounded up to
        // 52/255, and the texel is 253, 0, 0, 52. Only values above 5 saturate.
        m = std::ceil(m * 255.0f) / 255.0f;
        for (int i = 0; i < 3; ++i)
            texel[i] = m > 0.0f ? ToByte(rgb[i] / (m * kIrradianceRange)) : 0;
        texel[3] = uint8_t(int(m * 255.0f + 0.5f));
    }

    void CopyRows(const uint8_t* source, int width, int height, uint8_t* destination, int pitch)
    {
        // Goes row by row because the source is packed while the destination may have padding
        // after each row. The padding bytes are left alone, and pitch must be at least width * 4.
        for (int y = 0; y < height; ++y)
            memcpy(destination + size_t(y) * size_t(pitch), source + size_t(y) * size_t(width) * 4, size_t(width) * 4);
    }
}

namespace Enlighten
{
    KitSizes GetWorkspaceSizes(const InputWorkspace* workspace)
    {
        // Starts from zero since the results of the two queries aren't checked. A zero size makes
        // WorkspacePoints report no points.
        KitSizes sizes = {0, 0};
        GetObjectInfo(workspace, 0, sizes.width);
        GetObjectInfo(workspace, 1, sizes.height);
        return sizes;
    }

    int GetEnvironmentResolution(const RadSystemCore* core) { return LeadingInt(core); }
    int GetEnvironmentResolution(const RadProbeSetCore* core) { return LeadingInt(core); }
    int GetEnvironmentResolution(const RadCubeMapCore* core) { return LeadingInt(core); }

    int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace)
    {
        // Either the full texel count or 0, never a part of it, because WorkspacePoints accepts
        // only a block of the exact size.
        int count = 0;
        WorkspacePoints(workspace, count);
        return count;
    }

    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index)
    {
        int count = 0;
        const float* points = WorkspacePoints(workspace, count);
        if (points == nullptr || point == nullptr || index < 0 || index >= count)
            return false;
        const float* p = points + size_t(index) * kPointFloats;
        point->m_Position = Geo::v128{p[0], p[1], p[2], 1.0f};
        point->m_Normal = Geo::v128{p[3], p[4], p[5], 0.0f};
        point->m_Colour = Geo::v128{0, 0, 0, 0};
        // Points aren't grouped, so each one is its own cluster.
        point->m_ClusterIndex = uint32_t(index);
        return true;
    }

    bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index, const InputLightingBuffer* lighting)
    {
        // Fills in the colour alone. Position, normal and cluster index keep what the caller had,
        // so GetInputWorkspaceDebugPoint has to run on the same point first. The index is checked
        // against both the lighting and the workspace, since a lighting copy may come from another
        // workspace.
        if (lighting == nullptr || point == nullptr || index < 0 || index >= lighting->GetPointCount() ||
            index >= GetNumberOfPointsInInputWorkspace(workspace))
            return false;
        point->m_Colour = lighting->GetLighting()[index];
        return true;
    }

    Geo::v128 GetProbePosition(const RadProbeSetCore* core, int index)
    {
        uint32_t size = 0;
        const void* block = Block(core, 1, size);
        const int count = GetNumProbes(core);
        // The origin returned here looks just like a probe that really sits there, so callers
        // can't detect missing positions from the result.
        if (block == nullptr || index < 0 || index >= count || uint64_t(size) != uint64_t(count) * 3 * sizeof(float))
            return Geo::v128{0, 0, 0, 1};
        float p[3];
        memcpy(p, static_cast<const uint8_t*>(block) + size_t(index) * sizeof(p), sizeof(p));
        return Geo::v128{p[0], p[1], p[2], 1.0f};
    }

    // The catch-all overload: a pointer type without an overload of its own converts to const
    // void* and gets 0. Passing a probe-set core as a plain void pointer would land here too and
    // lose its one buffer.
    int GetInputWorkspaceListLength(const void*)
    {
        return 0;
    }

    int GetInputWorkspaceListLength(const RadProbeSetCore* core)
    {
        // Matches the single entry BaseProbeSet::GetInputLightingList exposes. That list is null
        // when the buffer couldn't be allocated, so check the pointer as well as this length.
        return core != nullptr ? 1 : 0;
    }

    int GetInputWorkspaceListLength(const RadCubeMapCore*)
    {
        return 0;
    }

    // Both the object and its samples come from Geo::AlignedMalloc, so the result must go back
    // through FreeInputLightingBuffer and not delete.
    InputLightingBuffer* InputLightingBuffer::Create(int pointCount)
    {
        void* memory = Geo::AlignedMalloc(sizeof(InputLightingBuffer), 16);
        if (memory == nullptr)
            return nullptr;
        InputLightingBuffer* buffer = new (memory) InputLightingBuffer();
        buffer->m_Static.store(false, std::memory_order_relaxed);
        buffer->m_PointCount = pointCount > 0 ? pointCount : 0;
        buffer->m_Lighting = static_cast<Geo::v128*>(Geo::AlignedMalloc(sizeof(Geo::v128) * size_t(buffer->m_PointCount > 0 ? buffer->m_PointCount : 1), 16));
        if (buffer->m_Lighting == nullptr)
        {
            FreeInputLightingBuffer(buffer);
            return nullptr;
        }
        // Zero in all four components, while the solvers store 1 in w. The first Store of a buffer
        // with points therefore counts as a change even when no light reaches them.
        memset(buffer->m_Lighting, 0, sizeof(Geo::v128) * size_t(buffer->m_PointCount));
        return buffer;
    }

    InputLightingBuffer* InputLightingBuffer::Copy(const InputLightingBuffer& source)
    {
        // The copy owns its own samples, so it outlives the source and isn't touched by later
        // solves.
        InputLightingBuffer* copy = Create(source.m_PointCount);
        if (copy != nullptr)
        {
            memcpy(copy->m_Lighting, source.m_Lighting, sizeof(Geo::v128) * size_t(source.m_PointCount));
            copy->m_Static.store(source.IsStatic(), std::memory_order_relaxed);
        }
        return copy;
    }

    bool InputLightingBuffer::Store(const Geo::v128* lighting)
    {
        const size_t bytes = sizeof(Geo::v128) * size_t(m_PointCount);
        // Compares raw bytes, so any difference in bits counts, however small. The caller must
        // pass at least m_PointCount entries.
        const bool changed = bytes > 0 && memcmp(m_Lighting, lighting, bytes) != 0;
        if (changed)
            memcpy(m_Lighting, lighting, bytes);
        m_Static.store(!changed, std::memory_order_release);
        return changed;
    }

    void FreeInputLightingBuffer(InputLightingBuffer* buffer)
    {
        if (buffer == nullptr)
            return;
        // The samples go first, because the pointer to them lives in the object freed last.
        Geo::AlignedFree(buffer->m_Lighting);
        buffer->~InputLightingBuffer();
        Geo::AlignedFree(buffer);
    }

    int CalcMaterialGuidsLookupWorkspaceSize(const TextureAlbedoWorkspaceMaterialData* data)
    {
        int width = 0, height = 0;
        GetObjectInfo(data, 0, width);
        GetObjectInfo(data, 1, height);
        // Never less than 1, so a caller that allocates by this number doesn't ask for an empty
        // workspace.
        return width * height > 0 ? width * height : 1;
    }

    bool UpdateMaterialInAlbedoTextures(const TextureAlbedoWorkspaceMaterialData* data, uint8_t* albedo, uint8_t* emission, Geo::v128,
                                        int width, int height, const Geo::GeoGuid& instance, const Geo::GeoGuid&, const Geo::GeoGuid&,
                                        Geo::v128, Geo::v128 emissionColour, Geo::v128, Geo::v128, void* workspace)
    {
        int dataWidth = 0, dataHeight = 0;
        GetObjectInfo(data, 0, dataWidth);
        GetObjectInfo(data, 1, dataHeight);
        uint32_t size = 0;
        const void* guids = Block(data, 0, size);
        // The image must match the material data in both dimensions, as texel i of one is taken as
        // texel i of the other. The workspace is only tested for null; its contents aren't used.
        if (guids == nullptr || workspace == nullptr || dataWidth != width || dataHeight != height ||
            uint64_t(size) != uint64_t(width) * uint64_t(height) * sizeof(Geo::GeoGuid))
            return false;
        bool written = false;
        const float colour[3] = {emissionColour.x, emissionColour.y, emissionColour.z};
        for (int i = 0; i < width * height; ++i)
        {
            Geo::GeoGuid texelGuid;
            memcpy(&texelGuid, static_cast<const uint8_t*>(guids) + size_t(i) * sizeof(texelGuid), sizeof(texelGuid));
            // Only the instance GUID picks texels; the mesh and material GUIDs passed in play no
            // part.
            if (texelGuid != instance)
                continue;
            if (emission != nullptr)
            {
                // Channels are clamped to 0 .. 1 on the way to bytes: 0.5 is stored as 128, and
                // anything above 1 as 255.
                for (int c = 0; c < 3; ++c)
                    emission[size_t(i) * 4 + c] = ToByte(colour[c]);
                emission[size_t(i) * 4 + 3] = 255;
            }
            (void)albedo;
            written = true;
        }
        return written;
    }

    // Only sets an empty state. Cores and buffers arrive with Init, because virtual calls made
    // from a constructor would not reach the derived class.
    BaseSystem::BaseSystem()
        : m_Core(nullptr), m_Workspace(nullptr), m_EnvironmentGuid(Geo::kInvalidGuid), m_UpdateCounter(-1), m_Lighting(nullptr),
          m_Albedo(nullptr), m_Emission(nullptr), m_Staging{nullptr, nullptr}, m_Solved(false)
    {
        memset(m_UpdatePending, 0, sizeof(m_UpdatePending));
    }

    BaseSystem::~BaseSystem()
    {
        // Inside the destructor this virtual call runs the base version, whatever a derived class
        // overrides. Derived classes must free their own memory in their own destructors, as
        // CpuSystem does.
        DisableUpdatesAndFreeMemory();
        FreeInputLightingBuffer(m_Lighting);
        m_Lighting = nullptr;
        memset(m_UpdatePending, 0, sizeof(m_UpdatePending));
    }

    void BaseSystem::Release()
    {
        // The destructor call is virtual, so the whole derived object is torn down before its
        // memory goes. The object must have been built in place in memory from Geo::AlignedMalloc,
        // and nothing may touch it afterwards.
        this->~BaseSystem();
        Geo::AlignedFree(this);
    }

    void BaseSystem::Init(const RadSystemCore* core, const InputWorkspace* workspace, const PrecomputedVisibilityData*)
    {
        // Core and workspace are kept as pointers, not copied, so they must outlive the system.
        // They are set first because the lighting buffer's size is read from m_Workspace.
        m_Core = core;
        m_Workspace = workspace;
        int width = 0, height = 0;
        if (GetOutputSize(core, width, height))
            for (uint8_t*& staging : m_Staging)
                staging = NewImage(width, height);
        AllocateInputLightingBuffers();
    }

    bool BaseSystem::AllocateInputLightingBuffers()
    {
        // Does nothing when a buffer exists, so repeated calls keep the lighting already stored.
        if (m_Lighting == nullptr)
            m_Lighting = InputLightingBuffer::Create(GetNumberOfPointsInInputWorkspace(m_Workspace));
        return m_Lighting != nullptr;
    }

    bool BaseSystem::AllocateSolutionSpaces(IGpuTextureAllocator* allocator)
    {
        // Both calls are made before the results are combined. Putting them straight into the ||
        // would skip the directional output whenever irradiance succeeded.
        const bool irradiance = AllocateSolutionSpace(allocator, ENLIGHTEN_OUTPUT_IRRADIANCE, TextureFormat_A8R8G8B8);
        const bool directional = AllocateSolutionSpace(allocator, ENLIGHTEN_OUTPUT_DIRECTIONAL, TextureFormat_A8R8G8B8);
        return irradiance || directional;
    }

    bool BaseSystem::IsStatic() const
    {
        // Without a lighting buffer there is nothing that could change, so the system counts as
        // static.
        return m_Lighting == nullptr || m_Lighting->IsStatic();
    }

    void BaseSystem::DisableUpdatesAndFreeMemory()
    {
        // Without staging images, later Solve calls return at once and HandOver copies nothing.
        // The lighting buffer stays, so the last lighting can still be read.
        m_UpdateCounter.store(0, std::memory_order_release);
        Geo::AlignedFree(m_Albedo);
        Geo::AlignedFree(m_Emission);
        m_Albedo = m_Emission = nullptr;
        for (uint8_t*& staging : m_Staging)
        {
            Geo::AlignedFree(staging);
            staging = nullptr;
        }
    }

    void BaseSystem::SetAlbedoData(const SystemAlbedoData& data)
    {
        int width = 0, height = 0;
        if (!GetTextureAlbedoSize(m_Core, width, height))
            return;
        const size_t bytes = size_t(width) * size_t(height) * 4;
        // The images are made on first use and start black. A null texture in data leaves the
        // matching image as it was, so one can be replaced without the other.
        if (m_Albedo == nullptr)
            m_Albedo = NewImage(width, height);
        if (m_Emission == nullptr)
            m_Emission = NewImage(width, height);
        // Copies a packed image of the core's albedo size, so the source needs at least width *
        // height * 4 bytes and no row padding.
        if (m_Albedo != nullptr && data.m_AlbedoTexture != nullptr)
            memcpy(m_Albedo, data.m_AlbedoTexture, bytes);
        if (m_Emission != nullptr && data.m_EmissiveTexture != nullptr)
            memcpy(m_Emission, data.m_EmissiveTexture, bytes);
    }

    void BaseSystem::Solve(const InputLight* lights, int lightCount)
    {
        int width = 0, height = 0, albedoWidth = 0, albedoHeight = 0;
        // Leaves m_Solved alone, so a system that can't be solved doesn't hand over a new result.
        if (!GetOutputSize(m_Core, width, height) || !GetTextureAlbedoSize(m_Core, albedoWidth, albedoHeight) || m_Staging[0] == nullptr ||
            m_Staging[1] == nullptr)
            return;
        int pointCount = 0;
        const float* points = WorkspacePoints(m_Workspace, pointCount);
        // Scratch space for the new lighting, so Store can compare it with the old. If it can't be
        // had, the texels are still solved and only the input lighting stays as it was.
        Geo::v128* lit = m_Lighting != nullptr && m_Lighting->GetPointCount() == pointCount && pointCount > 0
                             ? static_cast<Geo::v128*>(Geo::AlignedMalloc(sizeof(Geo::v128) * size_t(pointCount), 16))
                             : nullptr;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const int index = y * width + x;
                float light[3] = {0, 0, 0}, direction[3] = {0, 0, 0};
                // Without sample points the light stays zero: irradiance shows the emission alone,
                // and the directional texel becomes 128, 128, 128, 0.
                if (points != nullptr)
                {
                    const float* point = points + size_t(index) * kPointFloats;
                    for (int l = 0; l < lightCount; ++l)
                    {
                        float toLight[3], weight = 0.0f;
                        if (!LightAt(lights[l], point, toLight, weight))
                            continue;
                        // The normal starts at the point's fourth float. Lights behind the surface
                        // are skipped, as a negative cosine would take light away.
                        const float facing = Dot(point + 3, toLight);
                        if (facing <= 0.0f)
                            continue;
                        const float colour[3] = {lights[l].m_Colour.x, lights[l].m_Colour.y, lights[l].m_Colour.z};
                        for (int c = 0; c < 3; ++c)
                            light[c] += colour[c] * weight * facing;
                        // Weighted like the light itself, so the sum of these luminances equals
                        // the total computed further down.
                        const float luminance = (colour[0] * 0.2126f + colour[1] * 0.7152f + colour[2] * 0.0722f) * weight * facing;
                        for (int c = 0; c < 3; ++c)
                            direction[c] += toLight[c] * luminance;
                    }
                }
                // Stored before albedo and emission are applied: this is the light reaching the
                // surface, not the light leaving it.
                if (lit != nullptr)
                    lit[index] = Geo::v128{light[0], light[1], light[2], 1.0f};
                // Multiplies before dividing, so integer division drops the fraction only at the
                // end. With a 4 x 4 output and an 8 x 8 albedo, texel (1, 2) reads column 2 of row
                // 4, index 34.
                const size_t a = (size_t(y) * size_t(albedoHeight) / size_t(height)) * size_t(albedoWidth) + size_t(x) * size_t(albedoWidth) / size_t(width);
                float value[3];
                for (int c = 0; c < 3; ++c)
                {
                    // A missing image reads as black, so until albedo arrives a system shows no
                    // reflected light.
                    const float albedo = m_Albedo != nullptr ? m_Albedo[a * 4 + c] / 255.0f : 0.0f;
                    const float emission = m_Emission != nullptr ? m_Emission[a * 4 + c] / 255.0f : 0.0f;
                    value[c] = light[c] * albedo + emission;
                }
                EncodeRGBM(value, m_Staging[0] + size_t(index) * 4);
                const float length = std::sqrt(Dot(direction, direction));
                uint8_t* texel = m_Staging[1] + size_t(index) * 4;
                for (int c = 0; c < 3; ++c)
                    texel[c] = ToByte(length > 0.0f ? direction[c] / length * 0.5f + 0.5f : 0.5f);
                const float total = light[0] * 0.2126f + light[1] * 0.7152f + light[2] * 0.0722f;
                // How far the lights agree: 255 for a single light, less when they pull apart. Two
                // lights of luminance 0.5 along +x and +z sum to a length of 0.707 over a total of
                // 1, giving the texel 218, 128, 218, 180.
                texel[3] = ToByte(total > 0.0f ? length / total : 0.0f);
            }
        if (lit != nullptr)
        {
            m_Lighting->Store(lit);
            Geo::AlignedFree(lit);
        }
        // A plain bool, so it doesn't order the threads by itself. The caller must have waited for
        // the solve to finish before HandOver reads it and the staging images.
        m_Solved = true;
    }

    bool BaseSystem::HandOver()
    {
        int width = 0, height = 0;
        if (!m_Solved || !GetOutputSize(m_Core, width, height))
            return false;
        // Cleared before copying, so each solve is handed over at most once, even when no output
        // takes it.
        m_Solved = false;
        bool written = false;
        // Relies on the output types 0 and 1 also being the indices of the two staging images.
        for (int type = 0; type < 2; ++type)
        {
            uint8_t* output = static_cast<uint8_t*>(GetOutputPointer(OutputTextureType(type)));
            const int pitch = GetOutputPitchInBytes(OutputTextureType(type));
            // An output that was never allocated, or whose rows are too short for the texels, is
            // skipped without stopping the other one.
            if (output == nullptr || pitch < width * 4 || m_Staging[type] == nullptr)
                continue;
            CopyRows(m_Staging[type], width, height, output, pitch);
            MarkUpdate(OutputTextureType(type), true);
            written = true;
        }
        // Called once after both copies, when the pending flags are set, so one call can deal with
        // both outputs.
        if (written)
            UpdateGpuTexture();
        return written;
    }

    CpuSystem::CpuSystem()
    {
        memset(m_Output, 0, sizeof(m_Output));
        memset(m_Pitch, 0, sizeof(m_Pitch));
    }

    CpuSystem::~CpuSystem()
    {
        for (uint8_t*& output : m_Output)
        {
            Geo::AlignedFree(output);
            output = nullptr;
        }
    }

    bool CpuSystem::AllocateSolutionSpace(IGpuTextureAllocator*, OutputTextureType type, TextureFormat)
    {
        int width = 0, height = 0;
        // Calling it again for the same type keeps the existing memory and answers true, so
        // pointers already given out stay valid.
        if (!GetOutputSize(GetRadSystemCore(), width, height) || m_Output[type] != nullptr)
            return m_Output[type] != nullptr;
        m_Output[type] = NewImage(width, height);
        // Four bytes per texel, whatever format was asked for. A failed allocation leaves the
        // pitch at 0.
        m_Pitch[type] = m_Output[type] != nullptr ? width * 4 : 0;
        return m_Output[type] != nullptr;
    }

    void CpuSystem::UpdateGpuTexture()
    {
        // There is no texture to upload to, so this only clears the flags HandOver has just set.
        memset(m_UpdatePending, 0, sizeof(m_UpdatePending));
    }

    BaseProbeSet::BaseProbeSet(const RadProbeSetCore* core, float* output)
        : m_Core(core), m_Output(output), m_Staging(nullptr), m_Lighting(nullptr), m_EnvironmentGuid(Geo::kInvalidGuid), m_Updated(false),
          m_Solved(false)
    {
        const int count = GetNumProbes(core);
        // Twelve floats per probe: three colour channels with four coefficients each. The memory
        // starts unset, and HandOver doesn't read it until a solve has filled it.
        m_Staging = static_cast<float*>(Geo::AlignedMalloc(sizeof(float) * 12 * size_t(count > 0 ? count : 1), 16));
        m_Lighting = InputLightingBuffer::Create(count);
    }

    BaseProbeSet::~BaseProbeSet()
    {
        Geo::AlignedFree(m_Staging);
        FreeInputLightingBuffer(m_Lighting);
    }

    void BaseProbeSet::Release()
    {
        this->~BaseProbeSet();
        Geo::AlignedFree(this);
    }

    void BaseProbeSet::Solve(const InputLight* lights, int lightCount)
    {
        const int count = GetNumProbes(m_Core);
        if (m_Staging == nullptr)
            return;
        // As in BaseSystem::Solve, failing to get this only costs the input lighting; the probes
        // are still solved.
        Geo::v128* lit = m_Lighting != nullptr && m_Lighting->GetPointCount() == count && count > 0
                             ? static_cast<Geo::v128*>(Geo::AlignedMalloc(sizeof(Geo::v128) * size_t(count), 16))
                             : nullptr;
        for (int p = 0; p < count; ++p)
        {
            float* sh = m_Staging + size_t(p) * 12;
            memset(sh, 0, sizeof(float) * 12);
            float light[3] = {0, 0, 0};
            const Geo::v128 position = GetProbePosition(m_Core, p);
            const float at[3] = {position.x, position.y, position.z};
            for (int l = 0; l < lightCount; ++l)
            {
                float toLight[3], weight = 0.0f;
                if (!LightAt(lights[l], at, toLight, weight))
                    continue;
                const float colour[3] = {lights[l].m_Colour.x, lights[l].m_Colour.y, lights[l].m_Colour.z};
                // Channel c starts at float c * 4: red at 0, green at 4, blue at 8. A light of red
                // 1 straight along +y adds 0.282095 to sh[0] and 0.488603 to sh[2]. A probe has no
                // normal, so no facing term applies.
                for (int c = 0; c < 3; ++c)
                {
                    const float k = colour[c] * weight;
                    light[c] += k;
                    sh[c * 4 + 0] += k * 0.282095f;
                    for (int axis = 0; axis < 3; ++axis)
                        sh[c * 4 + 1 + axis] += k * 0.488603f * toLight[axis];
                }
            }
            if (lit != nullptr)
                lit[p] = Geo::v128{light[0], light[1], light[2], 1.0f};
        }
        if (lit != nullptr)
        {
            m_Lighting->Store(lit);
            Geo::AlignedFree(lit);
        }
        m_Solved = true;
    }

    void BaseProbeSet::HandOver()
    {
        if (!m_Solved || m_Output == nullptr || m_Staging == nullptr)
            return;
        m_Solved = false;
        const size_t bytes = sizeof(float) * 12 * size_t(GetNumProbes(m_Core));
        // Unchanged values leave the output and the flag alone, so the host isn't told to refresh
        // for nothing. The output must hold 12 floats per probe, and it is read here as well as
        // written.
        if (memcmp(m_Output, m_Staging, bytes) != 0)
        {
            memcpy(m_Output, m_Staging, bytes);
            // Set after the copy with release order, which pairs with the exchange in
            // GetAndClearUpdated: whoever sees true also sees the new values.
            m_Updated.store(true, std::memory_order_release);
        }
    }

    BaseCubeMap::BaseCubeMap(const RadCubeMapCore* core, IGpuTexture* texture, const Geo::Matrix& transform)
        : m_Core(core), m_Texture(texture), m_Transform(transform), m_EnvironmentGuid(Geo::kInvalidGuid)
    {
    }

    BaseCubeMap::~BaseCubeMap()
    {
        // The cube map owns the texture it was given and releases it here, so a caller that keeps
        // the pointer must not use it after Release.
        if (m_Texture != nullptr)
            m_Texture->Release();
    }

    void BaseCubeMap::Release()
    {
        this->~BaseCubeMap();
        Geo::AlignedFree(this);
    }
}
