/*
 * Implements a graphics device that renders nothing yet lets callers run unchanged. Operations
 * that are pure in the interface get generated bodies returning value-initialised results, and the
 * null device overrides those whose neutral answer would mislead a caller, such as a validity
 * check or a matrix getter. Matrix setters store their input and refresh the derived matrices at
 * once, so getters just return members. Dynamic geometry goes into heap blocks that are reused
 * from chunk to chunk.
 */
#include "Runtime/GfxDevice/GfxDeviceNull.h"

#include <type_traits>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/SubProgramDeletion.h"
#include "Runtime/Misc/AllocatorLabels.h"

namespace
{
    // Scratch memory for whoever writes dynamic geometry; nothing is ever drawn from it.
    class NullDynamicVBO : public DynamicVBO
    {
    public:
        ~NullDynamicVBO() override
        {
            if (m_Vertices != nullptr)
                ORLIM_FREE(kMemGfxDevice, m_Vertices);
            if (m_Indices != nullptr)
                ORLIM_FREE(kMemGfxDevice, m_Indices);
        }

        bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType, void** outVertices,
                      void** outIndices) override
        {
            // Widened before multiplying, so the product is not computed in 32 bits. Indices take
            // 2 bytes each: stride 24 with 100 vertices and 150 indices needs 2400 and 300 bytes.
            const size_t vertexBytes = static_cast<size_t>(stride) * maxVertices;
            const size_t indexBytes = static_cast<size_t>(maxIndices) * 2;
            // On failure the out pointers stay untouched; a vertex block that has already grown is
            // kept for later calls.
            if (!Reserve(m_Vertices, m_VertexCapacity, vertexBytes) || !Reserve(m_Indices, m_IndexCapacity, indexBytes))
                return false;
            if (outVertices != nullptr)
                *outVertices = m_Vertices;
            if (outIndices != nullptr)
                *outIndices = maxIndices > 0 ? m_Indices : nullptr;
            return true;
        }
        // Nothing is given back here: the blocks stay for the next GetChunk and are freed by the
        // destructor.
        void ReleaseChunk(uint32_t, uint32_t) override {}
        void DrawChunk(const ChannelAssigns&, VertexDeclaration*) override {}

    private:
        // Grows a block but never shrinks it, and does not carry the old contents over. With a
        // capacity of 2400, a request for 800 returns the same block, while one for 3000 replaces
        // it and leaves earlier pointers dangling.
        static bool Reserve(void*& block, size_t& capacity, size_t bytes)
        {
            if (bytes <= capacity)
                return true;
            void* grown = ORLIM_MALLOC_NULL(kMemGfxDevice, bytes);
            if (grown == nullptr)
                return false;
            // The old block is freed only once the new one exists, so a failed allocation leaves
            // block and capacity matching.
            if (block != nullptr)
                ORLIM_FREE(kMemGfxDevice, block);
            block = grown;
            capacity = bytes;
            return true;
        }

        void* m_Vertices = nullptr;
        void* m_Indices = nullptr;
        size_t m_VertexCapacity = 0;
        size_t m_IndexCapacity = 0;
    };
}

namespace
{
    // The answer of an operation that does nothing: a value-initialised result, and for
    // a reference one shared default value. The arguments are only taken to be ignored.
    template<class Result, class... Arguments>
    Result NeutralAnswer(const Arguments&...)
    {
        if constexpr (std::is_reference_v<Result>)
        {
            // Static because the returned reference must outlive the call.
            static const std::remove_cvref_t<Result> none{};
            return none;
        }
        else
            return Result();
    }
}

// Expands to nothing, so these operations keep the behaviour inherited from GfxDevice.
#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments, Crossing)
// Arguments arrives with its own parentheses and so forms the call. GetPresentMode, for example,
// returns value 0, which is kPresentBeforeUpdate.
#define GFX_DEVICE_REQUIRED(Result, Name, Parameters, Arguments, Crossing) \
    Result GfxDeviceNeutral::Name Parameters { return NeutralAnswer<Result> Arguments; }
#define GFX_DEVICE_THREADABLE GFX_DEVICE_REQUIRED
#include "Runtime/GfxDevice/GfxDeviceOperations.h"

// Written by hand because the operation list does not contain it.
bool GfxDeviceNeutral::IsCombineModeSupported(unsigned)
{
    return false;
}

GfxDevice* CreateNullGfxDevice()
{
    return ORLIM_NEW(GfxDeviceNull, kMemGfxDevice)();
}

GfxDeviceNull::GfxDeviceNull()
    : m_Backface(false)
{
    m_Renderer = kGfxRendererNull;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
    m_WorldMatrix.SetIdentity();
    m_ViewMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_DeviceProjectionMatrix.SetIdentity();
}

GfxDeviceNull::~GfxDeviceNull()
{
    // The shared buffers go through this device's delete operations while it still exists.
    CleanupSharedBuffers();
    DeleteDynamicVBO();
}

// Both setters must call this, since the getter returns the stored product. View stays the left
// factor, as matrix multiplication does not commute.
void GfxDeviceNull::UpdateWorldViewMatrix()
{
    m_WorldViewMatrix = m_ViewMatrix * m_WorldMatrix;
}

void GfxDeviceNull::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    UpdateWorldViewMatrix();
}

void GfxDeviceNull::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_ViewMatrix = matrix;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    UpdateWorldViewMatrix();
}

void GfxDeviceNull::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    // The adjustment works in place on a copy, so GetProjectionMatrix still returns what the
    // caller set while shaders get the device version.
    m_DeviceProjectionMatrix = matrix;
    CalculateDeviceProjectionMatrix(m_DeviceProjectionMatrix, m_UsesOpenGLTextureCoords, m_InvertProjectionMatrix);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, m_DeviceProjectionMatrix);
}

// The reference is to a member, so its value changes with the next world or view matrix; copy it
// to keep the old one.
const Matrix4x4f& GfxDeviceNull::GetWorldViewMatrix() const
{
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDeviceNull::GetWorldMatrix() const
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDeviceNull::GetViewMatrix() const
{
    return m_ViewMatrix;
}

const Matrix4x4f& GfxDeviceNull::GetProjectionMatrix() const
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDeviceNull::GetDeviceProjectionMatrix() const
{
    return m_DeviceProjectionMatrix;
}

void GfxDeviceNull::SetBackfaceMode(bool backface)
{
    m_Backface = backface;
}

TextureCombinersHandle GfxDeviceNull::CreateTextureCombiners(int, const Techne::TextureBinding*, const Techne::PropertySheet*, bool, bool)
{
    // Draws nothing, so any stages will do; the handle only marks them as made.
    return TextureCombinersHandle(this);
}

void GfxDeviceNull::DeleteTextureCombiners(TextureCombinersHandle& combiners)
{
    // The handle was made from the device's own address, so it is only reset; there is no separate
    // object to free.
    combiners.Reset();
}

// The device owns a program's variants once they are handed back.
void GfxDeviceNull::DestroySubProgram(Techne::SubProgram* subprogram)
{
    DeleteSubProgram(subprogram);
}

void GfxDeviceNull::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    surface.Reset();
}

// The neutral answer would be 0, meaning no target at all.
int GfxDeviceNull::GetActiveRenderTargetCount()
{
    return 1;
}

void GfxDeviceNull::BeginFrame()
{
    m_InsideFrame = true;
}

void GfxDeviceNull::EndFrame()
{
    m_InsideFrame = false;
}

// The neutral answer would be false, reporting the device as lost.
bool GfxDeviceNull::IsValidState()
{
    return true;
}

// The neutral answer would be null, leaving writers of dynamic geometry without memory.
DynamicVBO* GfxDeviceNull::CreateDynamicVBO()
{
    return ORLIM_NEW(NullDynamicVBO, kMemGfxDevice)();
}
