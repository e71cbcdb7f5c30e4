#pragma once

// The kit's realtime half: systems, probe sets and cube maps made from precomputed
// objects, an update manager with a command thread that runs queued commands in order,
// and a solver that the command thread hands to a host thread group stage by stage.
//
// The solver is small and documented here, since its output is what the host shows:
// for every output texel of a system, the direct light of every kit light on the
// texel's sample point (position and normal of the input workspace) times the albedo
// texel under it, plus the emission texel under it. Albedo and emission are 8-bit RGBA
// images of the albedo size, read as linear values in 0 .. 1; the output texel at
// (x, y) reads the albedo texel at (x * albedo width / output width, y * ...).
//   irradiance output (type 0): RGBM with range 5: rgb = value / (5 m), a = m, where
//     m = max(r, g, b) / 5 clamped to 1 and rounded up to the next 1/255;
//   directional output (type 1): rgb = the luminance-weighted mean direction toward the
//     lights, mapped from -1 .. 1 to 0 .. 255, a = its length (0 .. 255).
// Each probe of a probe set gets L1 SH per colour channel (band 0, x, y, z), each light
// adding colour x 0.282095 to band 0 and colour x 0.488603 x w to the others, w the unit
// direction toward the light, at the probe position of the core's second block (the
// origin when absent). The environment is kept but not solved: direct light only.
// A probe set's input lighting list has one buffer: the light at each of its probes
// (colour x falloff summed over the lights), static when a solve left it unchanged.
// Cube maps are not solved and have no input lighting.
// Light falloff: directional lights do not fall off; point and spot lights reach their
// range and are weighed by the light's falloff table; spot lights fade from the inner
// to the outer cone.
//
// Data the solver reads from the objects' blocks:
//   radiosity core, probe-set core, cube-map core: block 0 starts with the int32
//     environment resolution the data was precomputed for (0 when the block is shorter);
//   input workspace: block 2 holds one sample point per output texel, row after row:
//     position x, y, z and normal x, y, z as floats (no points unless the size is exact);
//   probe-set core: block 1 holds 3 floats per probe (ignored unless the size is exact).
//
// Threads. The host calls everything from one thread (its main thread). Commands run on
// the command thread in the order they were queued; FlushCommands returns when every
// command queued before it has run. Update first waits for the previous solve, then
// hands its results over on the calling thread (it copies each solved system's texels
// into the system's output pointers and probe values into the probe outputs, marks
// them and calls UpdateGpuTexture), and queues the next solve. So the host's output
// memory is only written inside Update, on the host's thread; the solve itself writes
// only the kit's own buffers. Albedo and emission images are copied when their command is
// queued, so the host may render new ones while a solve reads the old.

#include <atomic>
#include "PlatformLayer/Enlighten/Enlighten.h"

namespace Geo
{
    inline bool operator==(const GeoGuid& a, const GeoGuid& b) { return a.A == b.A && a.B == b.B; }
    inline bool operator!=(const GeoGuid& a, const GeoGuid& b) { return !(a == b); }
    inline bool operator<(const GeoGuid& a, const GeoGuid& b) { return a.A < b.A || (a.A == b.A && a.B < b.B); }
    const GeoGuid kInvalidGuid = {~0ull, ~0ull};

    class IGeoReleasable
    {
    public:
        virtual void Release() = 0;

    protected:
        virtual ~IGeoReleasable() {}
    };
}

namespace Enlighten
{
    enum OutputTextureType
    {
        ENLIGHTEN_OUTPUT_IRRADIANCE = 0,
        ENLIGHTEN_OUTPUT_DIRECTIONAL = 1,
        ENLIGHTEN_OUTPUT_DIRECTIONAL_G = 2,
        ENLIGHTEN_OUTPUT_DIRECTIONAL_B = 3,
        ENLIGHTEN_OUTPUT_ENV_VISIBILITY = 4,
        ENLIGHTEN_NUM_OUTPUT_TEXTURE_TYPES = 5,
    };

    enum TextureFormat
    {
        TextureFormat_A8R8G8B8 = 0,
        TextureFormat_A16B16G16R16F = 1,
        TextureFormat_A32B32G32R32F = 2,
    };

    struct TextureSubSection
    {
        int x, y, width, height;
    };

    class IGpuTextureUpdater
    {
    public:
        virtual void Release() = 0;
        virtual ~IGpuTextureUpdater() {}
        virtual void* GetCpuAccessiblePointer(int face) = 0;
        virtual int GetRowPitch() const = 0;
        virtual int GetSlicePitch() const = 0;
        virtual int GetNumMipLevels() const = 0;
        virtual void Update() = 0;
        virtual void Update(const TextureSubSection& section) = 0;
        virtual void UpdateOnWorkerThread() {}
        virtual void UpdateOnWorkerThread(const TextureSubSection&) {}
        virtual bool IsFormat(TextureFormat format) const = 0;
    };

    class IGpuTexture
    {
    public:
        virtual void Release() = 0;
        virtual ~IGpuTexture() {}
        virtual IGpuTextureUpdater* GetUpdater() = 0;
    };

    class IGpuTextureAllocator
    {
    public:
        virtual ~IGpuTextureAllocator() {}
        virtual IGpuTexture* CreateRenderable(int width, int height, TextureFormat format) = 0;
        virtual IGpuTexture* Create(int width, int height, TextureFormat format) = 0;
        virtual IGpuTexture* CreateCubeMap(int size, TextureFormat format) = 0;
        virtual IGpuTexture* Create3D(int width, int height, int depth, TextureFormat format) = 0;
    };

    // The lit colour of every sample point of an input workspace, from the last solve.
    class InputLightingBuffer
    {
    public:
        // The last solve left every point as the one before it did.
        bool IsStatic() const { return m_Static.load(std::memory_order_acquire); }
        int GetPointCount() const { return m_PointCount; }
        const Geo::v128* GetLighting() const { return m_Lighting; }

        static InputLightingBuffer* Create(int pointCount);
        static InputLightingBuffer* Copy(const InputLightingBuffer& source);
        // Stores new lighting and answers whether it differs from the old.
        bool Store(const Geo::v128* lighting);

        std::atomic<bool> m_Static;
        int m_PointCount;
        Geo::v128* m_Lighting;
    };

    // One sample point of a workspace; colour from a lighting copy.
    struct InputWorkspaceDebugPoint
    {
        Geo::v128 m_Position;
        Geo::v128 m_Normal;
        Geo::v128 m_Colour;
        uint32_t m_ClusterIndex;
    };

    struct KitSizes
    {
        int width, height;
    };
    // The output size a workspace was made for.
    KitSizes GetWorkspaceSizes(const InputWorkspace* workspace);
    int GetEnvironmentResolution(const RadSystemCore* core);
    int GetEnvironmentResolution(const RadProbeSetCore* core);
    int GetEnvironmentResolution(const RadCubeMapCore* core);
    int GetNumberOfPointsInInputWorkspace(const InputWorkspace* workspace);
    bool GetInputWorkspaceDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index);
    bool GetInputWorkspaceLitDebugPoint(const InputWorkspace* workspace, InputWorkspaceDebugPoint* point, int index, const InputLightingBuffer* lighting);
    // Probe i's position, the origin without positions.
    Geo::v128 GetProbePosition(const RadProbeSetCore* core, int index);
    // The number of input lighting buffers the object's list holds.
    int GetInputWorkspaceListLength(const void* core);
    int GetInputWorkspaceListLength(const RadProbeSetCore* core);
    int GetInputWorkspaceListLength(const RadCubeMapCore* core);
    // Frees a copy made by a copy command.
    void FreeInputLightingBuffer(InputLightingBuffer* buffer);

    struct SystemAlbedoData
    {
        const void* m_Reserved;
        const uint8_t* m_AlbedoTexture;
        const uint8_t* m_EmissiveTexture;
        float m_EmissiveScale;
        uint32_t m_Padding;
    };

    // Colour-only change of one instance's emission: its texels are those whose albedo
    // material GUID (block 0 of the material data: one GUID per albedo texel, when the
    // size is exact) is the instance's. Answers whether any texel was written.
    int CalcMaterialGuidsLookupWorkspaceSize(const TextureAlbedoWorkspaceMaterialData* data);
    bool UpdateMaterialInAlbedoTextures(const TextureAlbedoWorkspaceMaterialData* data, uint8_t* albedo, uint8_t* emission,
                                        Geo::v128 albedoScale, int width, int height, const Geo::GeoGuid& instance,
                                        const Geo::GeoGuid& mesh, const Geo::GeoGuid& material, Geo::v128 albedoColour,
                                        Geo::v128 emissionColour, Geo::v128 transparency, Geo::v128 emissionScale, void* workspace);

    class BaseSystem
    {
    public:
        BaseSystem();
        virtual void Release();
        virtual ~BaseSystem();
        // Types 0 and 1, through AllocateSolutionSpace; false when neither could be had.
        virtual bool AllocateSolutionSpaces(IGpuTextureAllocator* allocator);
        virtual bool AllocateSolutionSpace(IGpuTextureAllocator* allocator, OutputTextureType type, TextureFormat format) = 0;
        virtual bool IsStatic() const;
        virtual void DisableUpdatesAndFreeMemory();
        virtual void RemoveLightBankBuffer(int) {}
        virtual void SetGpuTexture(OutputTextureType, IGpuTexture*) {}
        virtual void* GetOutputPointer(OutputTextureType type) const = 0;
        virtual int GetOutputPitchInBytes(OutputTextureType type) const = 0;
        virtual void MarkUpdate(OutputTextureType type, bool update) = 0;
        virtual void AllocateCpuVisibilityData() {}
        virtual void FreeCpuVisibilityData() {}
        virtual void CacheSystemOutputInfo() {}
        virtual int64_t GetTextureUpdateTicks() const { return 0; }
        virtual void SetAlbedoData(const SystemAlbedoData& data);
        virtual void SetUpdateCounter(int count) { m_UpdateCounter.store(count, std::memory_order_release); }
        virtual void UpdateGpuTexture() = 0;
        virtual bool IsUpdatePending(OutputTextureType type) const { return m_UpdatePending[type]; }
        virtual void SetDirectionalVisibility(bool) {}
        virtual bool AllocateInputLightingBuffers();
        virtual void InitStaticSystem() {}
        virtual InputLightingBuffer* GetInputLightingBuffer() { return m_Lighting; }
        virtual const InputLightingBuffer* GetInputLightingBuffer() const { return m_Lighting; }
        virtual void* GetLightBankBuffers() { return nullptr; }

        void SetEmissiveEnvironment(const Geo::GeoGuid& guid) { m_EnvironmentGuid = guid; }
        int GetUpdateCounter() const { return m_UpdateCounter.load(std::memory_order_acquire); }
        Geo::GeoGuid GetGuid() const { return GetObjectGuid(m_Core); }
        const RadSystemCore* GetRadSystemCore() const { return m_Core; }
        const InputWorkspace* GetInputWorkspace() const { return m_Workspace; }

        // The kit's own; set once when it is allocated.
        void Init(const RadSystemCore* core, const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility);
        // Solver side, on a worker thread: into the kit's own buffers.
        void Solve(const InputLight* lights, int lightCount);
        // Hand-over side, on the host's thread.
        bool HandOver();

    protected:
        bool m_UpdatePending[ENLIGHTEN_NUM_OUTPUT_TEXTURE_TYPES];

    private:
        const RadSystemCore* m_Core;
        const InputWorkspace* m_Workspace;
        Geo::GeoGuid m_EnvironmentGuid;
        std::atomic<int> m_UpdateCounter;
        InputLightingBuffer* m_Lighting;
        uint8_t* m_Albedo;
        uint8_t* m_Emission;
        uint8_t* m_Staging[2];
        bool m_Solved;
    };

    // A system whose output memory is its own, row after row.
    class CpuSystem : public BaseSystem
    {
    public:
        CpuSystem();
        ~CpuSystem() override;
        bool AllocateSolutionSpace(IGpuTextureAllocator* allocator, OutputTextureType type, TextureFormat format) override;
        void* GetOutputPointer(OutputTextureType type) const override { return m_Output[type]; }
        int GetOutputPitchInBytes(OutputTextureType type) const override { return m_Pitch[type]; }
        void MarkUpdate(OutputTextureType type, bool update) override { m_UpdatePending[type] = update; }
        void UpdateGpuTexture() override;

    private:
        uint8_t* m_Output[ENLIGHTEN_NUM_OUTPUT_TEXTURE_TYPES];
        int m_Pitch[ENLIGHTEN_NUM_OUTPUT_TEXTURE_TYPES];
    };

    class BaseProbeSet
    {
    public:
        BaseProbeSet(const RadProbeSetCore* core, float* output);
        void Release();
        Geo::GeoGuid GetGuid() const { return GetObjectGuid(m_Core); }
        const RadProbeSetCore* GetCore() const { return m_Core; }
        void SetEmissiveEnvironment(const Geo::GeoGuid& guid) { m_EnvironmentGuid = guid; }
        // True once after new values reached the output.
        bool GetAndClearUpdated() { return m_Updated.exchange(false, std::memory_order_acq_rel); }
        // GetInputWorkspaceListLength (core) entries, any of them null; null for none.
        const InputLightingBuffer* const* GetInputLightingList() const { return m_Lighting != nullptr ? &m_Lighting : nullptr; }

        void Solve(const InputLight* lights, int lightCount);
        void HandOver();

    private:
        ~BaseProbeSet();
        const RadProbeSetCore* m_Core;
        float* m_Output;
        float* m_Staging;
        InputLightingBuffer* m_Lighting;
        Geo::GeoGuid m_EnvironmentGuid;
        std::atomic<bool> m_Updated;
        bool m_Solved;
    };

    class BaseCubeMap
    {
    public:
        BaseCubeMap(const RadCubeMapCore* core, IGpuTexture* texture, const Geo::Matrix& transform);
        void Release();
        Geo::GeoGuid GetGuid() const { return GetObjectGuid(m_Core); }
        IGpuTexture* GetGpuTexture() const { return m_Texture; }
        void SetEmissiveEnvironment(const Geo::GeoGuid& guid) { m_EnvironmentGuid = guid; }
        const RadCubeMapCore* GetCore() const { return m_Core; }
        const InputLightingBuffer* const* GetInputLightingList() const { return nullptr; }

    private:
        ~BaseCubeMap();
        const RadCubeMapCore* m_Core;
        IGpuTexture* m_Texture;
        Geo::Matrix m_Transform;
        Geo::GeoGuid m_EnvironmentGuid;
    };

    class MultithreadCpuWorkerCommon;
    class ILimiter
    {
    public:
        virtual ~ILimiter() {}
        virtual bool ShouldStop() = 0;
    };

    struct TaskProcessor
    {
        MultithreadCpuWorkerCommon* m_Worker;
        ILimiter* m_Limiter;
        int m_ThreadIndex;
    };

    class IThreadGroup : public Geo::IGeoReleasable
    {
    public:
        virtual void Init() = 0;
        virtual void Shutdown() = 0;
        virtual int GetNumThreads() const = 0;
        // Runs processors[i] on thread i and returns when all are done.
        virtual void Run(TaskProcessor* processors, const wchar_t* name) = 0;
    };

    // The solve stage's work list, shared by the worker threads.
    class MultithreadCpuWorkerCommon
    {
    public:
        // Takes the next task and solves it; false when none is left.
        bool DoNextTask(int threadIndex);
        void CopyInputLightingBuffer(const struct CopyInputLightingBufferInfo& info);

    private:
        friend class MultithreadCpuUpdateManager;
        BaseSystem** m_Systems = nullptr;
        int m_SystemCount = 0;
        BaseProbeSet** m_ProbeSets = nullptr;
        int m_ProbeSetCount = 0;
        const InputLight* m_Lights = nullptr;
        int m_LightCount = 0;
        std::atomic<int> m_NextTask{0};
        class MultithreadCpuUpdateManager* m_Manager = nullptr;
    };

    struct CopyInputLightingBufferInfo
    {
        Geo::GeoGuid m_SystemId;
        InputLightingBuffer** m_Output;
    };

    template<class Parameter>
    struct WorkerFunctionParameterCommand
    {
        void (MultithreadCpuWorkerCommon::*m_Function)(const Parameter&);
        Parameter m_Parameter;
    };

    // Filled positionally, in storage order. This layer reads only the allocator and the
    // thread group; the fields named Unread are carried for the record's layout and never read.
    struct UpdateManagerProperties
    {
        IGpuTextureAllocator* m_TextureAllocator;  // makes the output textures and cube maps
        void* m_UnreadPointer0;
        int32_t m_UnreadInt0, m_UnreadInt1, m_UnreadInt2, m_UnreadInt3, m_UnreadInt4, m_UnreadInt5, m_UnreadInt6;
        void* m_UnreadPointer1;
        IThreadGroup* m_ThreadGroup;  // runs the solve tasks; released with the manager
        void* m_UnreadPointer2;
        void* m_UnreadPointer3;
        int64_t m_UnreadInt64;
        int32_t m_UnreadInt7;
        bool m_UnreadFlag;
    };

    // Stored whole by EnqueueSetWorkerProperties and handed back by GetWorkerProperties: this
    // layer solves without reading any field. The three named ones carry the scene's GI
    // settings, which the runtime manager compares to decide whether to send again.
    struct UpdateManagerWorkerProperties
    {
        int32_t m_UnreadInt0;
        float m_IndirectOutputScale;
        float m_BounceScale;
        float m_UnreadFloat0;
        float m_TemporalCoherenceThreshold;
        float m_UnreadFloat1;
        float m_UnreadFloat2;
        bool m_UnreadFlags[6];
    };

    class ILogHandler;

    class MultithreadCpuUpdateManager
    {
    public:
        MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, ILogHandler* log);
        virtual void Release();
        virtual ~MultithreadCpuUpdateManager();
        virtual void Update();
        virtual void FlushCommands();
        // Stops the command thread; nothing runs after it.
        virtual void StopWorking();
        // Drops every object and light.
        virtual void Clear();

        BaseSystem* AllocateSystem(const RadSystemCore* core, const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility, int flags);
        BaseProbeSet* AllocateProbeSet(const RadProbeSetCore* core, bool, void*, int shOrder, float* output);
        BaseCubeMap* AllocateCubeMap(const RadCubeMapCore* core, void*, int, const Geo::Matrix& transform);

        // The kit's records of what was queued, answered on the host's thread.
        bool HasSystem(const Geo::GeoGuid& guid) const;
        bool HasProbeSet(const Geo::GeoGuid& guid) const;
        bool HasCubeMap(const Geo::GeoGuid& guid) const;

        bool EnqueueAddSystem(BaseSystem* system);
        void EnqueueRemoveSystem(const Geo::GeoGuid& guid, int mode);
        bool EnqueueAddProbeSet(BaseProbeSet* probeSet);
        void EnqueueRemoveProbeSet(const Geo::GeoGuid& guid, int mode);
        bool EnqueueAddCubeMap(BaseCubeMap* cubeMap);
        void EnqueueRemoveCubeMap(const Geo::GeoGuid& guid, int mode);
        void EnqueueUpdateLight(const Geo::GeoGuid& guid, const InputLight& light, bool, bool, int, int);
        void EnqueueRemoveLight(const Geo::GeoGuid& guid);
        void EnqueueSetAllUpdateCounters(int count);
        bool EnqueueSetWorkerProperties(const UpdateManagerWorkerProperties& properties);
        void EnqueueSetDoFullSolveNextFrame();
        void EnqueueUpdateEmissiveEnvironment(const Geo::GeoGuid& guid, int resolution, const float* data);
        void EnqueueRemoveEmissiveEnvironment(const Geo::GeoGuid& guid);
        void EnqueueSetObjectParameter(const Geo::GeoGuid& system, void (BaseSystem::*function)(const Geo::GeoGuid&), const Geo::GeoGuid& value);
        void EnqueueSetObjectParameter(const Geo::GeoGuid& system, void (BaseSystem::*function)(const SystemAlbedoData&), const SystemAlbedoData& value);
        void EnqueueSetObjectParameter(const Geo::GeoGuid& probeSet, void (BaseProbeSet::*function)(const Geo::GeoGuid&), const Geo::GeoGuid& value);
        void EnqueueSetObjectParameter(const Geo::GeoGuid& cubeMap, void (BaseCubeMap::*function)(const Geo::GeoGuid&), const Geo::GeoGuid& value);
        void EnqueueCommand(const WorkerFunctionParameterCommand<CopyInputLightingBufferInfo>& command);

        int GetNumWorkerThreads() const;
        const UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
        // Completed solve stages, for tests and the host's statistics.
        int GetSolveCount() const { return m_SolveCount.load(std::memory_order_acquire); }

    protected:
        virtual BaseSystem* AllocateSystemInternal();

    private:
        friend class MultithreadCpuWorkerCommon;
        struct Command;
        struct State;
        void Enqueue(const Command& command);
        void EnqueueGuidCommand(int kind, const Geo::GeoGuid& guid, const Geo::GeoGuid& value);
        void RunCommand(Command& command);
        void Solve();
        static void* CommandThreadMain(void* manager);

        UpdateManagerProperties m_Properties;
        UpdateManagerWorkerProperties m_WorkerProperties;
        State* m_State;
        MultithreadCpuWorkerCommon m_Worker;
        std::atomic<int> m_SolveCount;
        bool m_SolveQueued;
        bool m_Stopped;
    };
}
