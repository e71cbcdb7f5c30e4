#pragma once

// The 3D physics kit the engine's physics is written against: foundation, SDK,
// materials, scenes, rigid actors and their shapes, the task hand-over of a step.
// Built over Bullet (PhysicsKitBullet.cpp and its neighbours); no Bullet type shows
// here. Every value the engine sends is kept and readable, also where Bullet has no
// use for it, so the engine's own behaviour can be checked above the solver.
//
// A rigid actor's shapes are filtered and respond per shape pair: a body with one
// simulation shape at its mass frame simulates that shape directly, any other body
// a compound whose child pairs go through the scene's filter shader one by one.
// Trigger and query-only shapes never reach the solver, so they never push.

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace physx
{
typedef float PxReal;
typedef uint32_t PxU32;
typedef uint16_t PxU16;
typedef uint8_t PxU8;
typedef int32_t PxI32;
typedef int16_t PxI16;

const PxU32 PX_PHYSICS_VERSION = 0x03030100;

// The kit's own parts (PhysicsKitBullet.h) make, free and look inside its objects.
template<class T, class... Args> T* KitNew(Args&&... args);
template<class T> void KitDelete(T* object);
struct ActorBackend;
struct SceneBackend;
struct ShapeBackend;
struct JointBackend;
class PxScene;
class PxPhysics;
class PxShape;
class PxActor;
class PxRigidActor;
class PxRigidBody;
class PxFoundation;
#define PX_KIT_INTERNALS \
    template<class T, class... Args> friend T* KitNew(Args&&... args); \
    template<class T> friend void KitDelete(T* object); \
    friend struct ActorBackend; friend struct SceneBackend; friend struct ShapeBackend; friend struct JointBackend;

struct PxVec3
{
    float x, y, z;
    PxVec3() : x(0), y(0), z(0) {}
    PxVec3(float a, float b, float c) : x(a), y(b), z(c) {}
    explicit PxVec3(float a) : x(a), y(a), z(a) {}
    PxVec3 operator+(const PxVec3& v) const { return PxVec3(x + v.x, y + v.y, z + v.z); }
    PxVec3 operator-(const PxVec3& v) const { return PxVec3(x - v.x, y - v.y, z - v.z); }
    PxVec3 operator-() const { return PxVec3(-x, -y, -z); }
    PxVec3 operator*(float s) const { return PxVec3(x * s, y * s, z * s); }
    bool operator==(const PxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const PxVec3& v) const { return !(*this == v); }
    float dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    PxVec3 cross(const PxVec3& v) const { return PxVec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    float magnitude() const { return std::sqrt(dot(*this)); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};

struct PxQuat
{
    float x, y, z, w;
    PxQuat() : x(0), y(0), z(0), w(1) {}
    PxQuat(float a, float b, float c, float d) : x(a), y(b), z(c), w(d) {}
    PxQuat operator*(const PxQuat& q) const
    {
        return PxQuat(w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
                      w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z);
    }
    PxQuat getConjugate() const { return PxQuat(-x, -y, -z, w); }
    PxVec3 rotate(const PxVec3& v) const
    {
        const PxVec3 u(x, y, z);
        const PxVec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
    bool operator==(const PxQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
};

struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    PxTransform() {}
    explicit PxTransform(const PxVec3& position) : p(position) {}
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
    PxTransform operator*(const PxTransform& t) const { return PxTransform(q.rotate(t.p) + p, q * t.q); }
    PxTransform getInverse() const { return PxTransform(q.rotateInv(-p), q.getConjugate()); }
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    bool operator==(const PxTransform& t) const { return p == t.p && q == t.q; }
    bool isFinite() const { return p.isFinite() && q.isFinite(); }
};

struct PxBounds3
{
    PxVec3 minimum, maximum;
};

struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;
};

struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() {}
    PxFilterData(PxU32 a, PxU32 b, PxU32 c, PxU32 d) : word0(a), word1(b), word2(c), word3(d) {}
    bool operator==(const PxFilterData& o) const { return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3; }
};

struct PxGeometryType { enum Enum { eSPHERE = 0, ePLANE = 1, eCAPSULE = 2, eBOX = 3, eCONVEXMESH = 4, eTRIANGLEMESH = 5, eHEIGHTFIELD = 6, eINVALID = -1 }; };

class PxGeometry
{
public:
    PxGeometryType::Enum getType() const { return m_Type; }
protected:
    explicit PxGeometry(PxGeometryType::Enum type) : m_Type(type) {}
    PxGeometryType::Enum m_Type;
};

class PxSphereGeometry : public PxGeometry
{
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE), radius(0) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    PxReal radius;
};

class PxBoxGeometry : public PxGeometry
{
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    explicit PxBoxGeometry(const PxVec3& h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    PxVec3 halfExtents;
};

// Along the local X axis: a cylinder of half length halfHeight with two caps.
class PxCapsuleGeometry : public PxGeometry
{
public:
    PxCapsuleGeometry() : PxGeometry(PxGeometryType::eCAPSULE), radius(0), halfHeight(0) {}
    PxCapsuleGeometry(PxReal r, PxReal h) : PxGeometry(PxGeometryType::eCAPSULE), radius(r), halfHeight(h) {}
    PxReal radius;
    PxReal halfHeight;
};


// How a mesh shape scales its mesh: along the axes of the rotation.
struct PxMeshScale
{
    PxVec3 scale;
    PxQuat rotation;
    PxMeshScale() : scale(1.0f) {}
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    bool isIdentity() const { return scale == PxVec3(1.0f) && rotation == PxQuat(); }
};

class PxConvexMesh;
class PxTriangleMesh;

class PxConvexMeshGeometry : public PxGeometry
{
public:
    PxConvexMeshGeometry() : PxGeometry(PxGeometryType::eCONVEXMESH), convexMesh(nullptr) {}
    explicit PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& s = PxMeshScale()) : PxGeometry(PxGeometryType::eCONVEXMESH), scale(s), convexMesh(mesh) {}
    PxMeshScale scale;
    PxConvexMesh* convexMesh;
};

// A height field's sample: its height, and the tessellation flag in the top bit of
// its first material index (the cell's diagonal runs from this sample to the one
// diagonally after it).
struct PxHeightFieldSample
{
    PxI16 height = 0;
    PxU8 materialIndex0 = 0;
    PxU8 materialIndex1 = 0;
    bool tessFlag() const { return (materialIndex0 & 0x80) != 0; }
};
struct PxHeightFieldFormat { enum Enum { eS16_TM = 1 }; };
struct PxHeightFieldFlag { enum Enum { eNO_BOUNDARY_EDGES = 1 }; };
typedef PxU16 PxHeightFieldFlags;

struct PxStridedData
{
    PxU32 stride = 0;
    const void* data = nullptr;
};

// Rows along the field's x, columns along its z; sample (row, column) at index
// row × columns + column.
struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
    PxReal thickness = -1;
    PxReal convexEdgeThreshold = 0;
    PxHeightFieldFlags flags = 0;
    bool isValid() const;
};

// Reference-counted like the meshes: shapes on it hold it.
class PxHeightField
{
    PX_KIT_INTERNALS
public:
    void release();
    PxU32 getNbRows() const { return m_Rows; }
    PxU32 getNbColumns() const { return m_Columns; }
    PxReal getThickness() const { return m_Thickness; }
    PxReal getConvexEdgeThreshold() const { return m_ConvexEdgeThreshold; }
    PxHeightFieldSample getSample(PxU32 row, PxU32 column) const;
    PxReal getHeight(PxReal row, PxReal column) const;
    // Writes the description's samples over those from (startRow, startColumn) on, in place:
    // shapes on the field see them at once; false when they do not fit.
    bool modifySamples(PxI32 startColumn, PxI32 startRow, const PxHeightFieldDesc& subfield, bool shrinkBounds = false);
    PxU32 getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }
private:
    friend class PxPhysics;
    PxHeightField() {}
    ~PxHeightField();
    PxHeightFieldSample* m_Samples = nullptr;
    PxU32 m_Rows = 0, m_Columns = 0;
    PxReal m_Thickness = -1, m_ConvexEdgeThreshold = 0;
    PxU32 m_References = 1;
    void* m_Backend = nullptr;
};

struct PxMeshGeometryFlag { enum Enum { eDOUBLE_SIDED = 2 }; };
typedef PxU8 PxMeshGeometryFlags;

class PxTriangleMeshGeometry : public PxGeometry
{
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH), meshFlags(0), triangleMesh(nullptr) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(), PxMeshGeometryFlags flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh) {}
    PxMeshScale scale;
    PxMeshGeometryFlags meshFlags;
    PxTriangleMesh* triangleMesh;
};

// At the shape's pose: sample (row, column) at (row × rowScale, height × heightScale, column × columnScale).
class PxHeightFieldGeometry : public PxGeometry
{
public:
    PxHeightFieldGeometry() : PxGeometry(PxGeometryType::eHEIGHTFIELD) {}
    PxHeightFieldGeometry(PxHeightField* field, PxU8 flags, PxReal heightScale_, PxReal rowScale_, PxReal columnScale_)
        : PxGeometry(PxGeometryType::eHEIGHTFIELD), heightField(field), heightScale(heightScale_), rowScale(rowScale_), columnScale(columnScale_), heightFieldFlags(flags) {}
    PxHeightField* heightField = nullptr;
    PxReal heightScale = 1;
    PxReal rowScale = 1;
    PxReal columnScale = 1;
    PxU8 heightFieldFlags = 0;
};

struct PxShapeFlag { enum Enum { eSIMULATION_SHAPE = 1, eSCENE_QUERY_SHAPE = 2, eTRIGGER_SHAPE = 4, eVISUALIZATION = 8 }; };
typedef PxU8 PxShapeFlags;
struct PxActorFlag { enum Enum { eVISUALIZATION = 1, eDISABLE_GRAVITY = 2, eSEND_SLEEP_NOTIFIES = 4, eDISABLE_SIMULATION = 8 }; };
typedef PxU8 PxActorFlags;
struct PxRigidBodyFlag { enum Enum { eKINEMATIC = 1, eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2, eENABLE_CCD = 4 }; };
typedef PxU8 PxRigidBodyFlags;
// The older name of the kinematic switch; the same bit of the same word.
struct PxRigidDynamicFlag { enum Enum { eKINEMATIC = 1 }; };
typedef PxU8 PxRigidDynamicFlags;
struct PxMaterialFlag { enum Enum { eDISABLE_FRICTION = 1, eDISABLE_STRONG_FRICTION = 2 }; };
typedef PxU16 PxMaterialFlags;
// Of a pair's two modes the larger one decides.
struct PxCombineMode { enum Enum { eAVERAGE = 0, eMIN = 1, eMULTIPLY = 2, eMAX = 3 }; };
struct PxForceMode { enum Enum { eFORCE = 0, eIMPULSE = 1, eVELOCITY_CHANGE = 2, eACCELERATION = 3 }; };
struct PxActorType { enum Enum { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1 }; };
struct PxActorTypeSelectionFlag { enum Enum { eRIGID_STATIC = 1, eRIGID_DYNAMIC = 2, eCLOTH = 16 }; };
typedef PxU16 PxActorTypeSelectionFlags;
struct PxSceneFlag { enum Enum { eENABLE_ACTIVETRANSFORMS = 1, eENABLE_CCD = 4, eADAPTIVE_FORCE = 16 }; };
typedef PxU32 PxSceneFlags;
struct PxBroadPhaseType { enum Enum { eSAP = 0, eMBP = 1 }; };
struct PxFrictionType { enum Enum { ePATCH = 0, eONE_DIRECTIONAL = 1, eTWO_DIRECTIONAL = 2 }; };
struct PxPruningStructure { enum Enum { eNONE = 0, eDYNAMIC_AABB_TREE = 1, eSTATIC_AABB_TREE = 2 }; };
struct PxErrorCode { enum Enum { eNO_ERROR = 0, eDEBUG_INFO = 1, eDEBUG_WARNING = 2, eINVALID_PARAMETER = 4, eINVALID_OPERATION = 8, eOUT_OF_MEMORY = 16, eINTERNAL_ERROR = 32, eABORT = 64, ePERF_WARNING = 128, eMASK_ALL = -1 }; };

struct PxFilterFlag { enum Enum { eDEFAULT = 0, eKILL = 1, eSUPPRESS = 2, eCALLBACK = 4, eNOTIFY = 12 }; };
typedef PxU16 PxFilterFlags;
struct PxPairFlag
{
    enum Enum
    {
        eRESOLVE_CONTACTS = 1, eMODIFY_CONTACTS = 2, eNOTIFY_TOUCH_FOUND = 4, eNOTIFY_TOUCH_PERSISTS = 8,
        eNOTIFY_TOUCH_LOST = 16, eNOTIFY_CONTACT_POINTS = 0x200, eDETECT_DISCRETE_CONTACT = 0x400, eDETECT_CCD_CONTACT = 0x800,
    };
};
typedef PxU16 PxPairFlags;
// Low five bits: the actor kind (0 static, 1 dynamic); then kinematic and trigger.
struct PxFilterObjectType { enum Enum { eRIGID_STATIC = 0, eRIGID_DYNAMIC = 1 }; };
struct PxFilterObjectFlag { enum Enum { eKINEMATIC = 16, eTRIGGER = 32 }; };
typedef PxU32 PxFilterObjectAttributes;

typedef PxFilterFlags (*PxSimulationFilterShader)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                  PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                  PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize);

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() {}
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() {}
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxConstraint;
class PxActor;
class PxShape;
class PxScene;
class PxTaskManager;

// What a step reports of a touching shape pair.
struct PxContactPairHeaderFlag { enum Enum { eREMOVED_ACTOR_0 = 1, eREMOVED_ACTOR_1 = 2 }; };
struct PxContactPairFlag { enum Enum { eREMOVED_SHAPE_0 = 1, eREMOVED_SHAPE_1 = 2 }; };
struct PxTriggerPairFlag { enum Enum { eREMOVED_SHAPE_TRIGGER = 1, eREMOVED_SHAPE_OTHER = 2 }; };

struct PxContactPairHeader
{
    PxRigidActor* actors[2];
    PxU16 flags;
};

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation;
    // From the pair's second shape towards its first.
    PxVec3 normal;
    PxU32 internalFaceIndex0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1;
};

struct PxContactPair
{
    PxShape* shapes[2];
    const PxContactPairPoint* points;
    PxU16 contactCount;
    PxU16 flags;
    PxU16 events;
    // Copies at most bufferSize points; the count copied.
    PxU32 extractContacts(PxContactPairPoint* userBuffer, PxU32 bufferSize) const
    {
        const PxU32 count = contactCount < bufferSize ? contactCount : bufferSize;
        for (PxU32 i = 0; i < count; ++i)
            userBuffer[i] = points[i];
        return count;
    }
};

struct PxTriggerPair
{
    PxShape* triggerShape;
    PxShape* otherShape;
    PxU32 status;
    PxU8 flags;
};

struct PxConstraintInfo
{
    PxConstraint* constraint;
    void* externalReference;
    PxU32 type;
};

// Told, inside fetchResults, of the touches and trigger overlaps the step found, kept
// and lost for the pairs whose filter asked for them.
class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() {}
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, PxU32 nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

// Work the scene hands to its dispatcher.
class PxBaseTask
{
public:
    virtual ~PxBaseTask() {}
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called once after run, by whoever ran it.
    virtual void release() = 0;
    virtual void addReference() {}
    virtual void removeReference() {}
protected:
    PxTaskManager* mTm = nullptr;
    friend class PxTaskManager;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() {}
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
    void submit(PxBaseTask& task) { task.mTm = this; m_Dispatcher->submitTask(task); }
private:
    PxCpuDispatcher* m_Dispatcher;
};

// A reference-counted task: submitted to the dispatcher when its count drops to 0,
// and, once run, releasing a reference of its continuation.
class PxLightCpuTask : public PxBaseTask
{
public:
    void setContinuation(PxTaskManager& manager, PxBaseTask* continuation);
    void addReference() override;
    void removeReference() override;
    PxU32 getReference() const;
    void release() override;
protected:
    PxBaseTask* mCont = nullptr;
    int32_t mRefCount = 0;
};


// Streams the cooking writes to and the SDK reads from.
class PxOutputStream
{
public:
    virtual ~PxOutputStream() {}
    virtual PxU32 write(const void* src, PxU32 count) = 0;
};

class PxInputStream
{
public:
    virtual ~PxInputStream() {}
    virtual PxU32 read(void* dest, PxU32 count) = 0;
    // The bytes a read can still give: counts in cooked bytes are checked against it
    // before anything is set aside for them.
    virtual PxU32 getBytesLeft() const = 0;
};

struct PxBoundedData
{
    PxU32 stride = 0;
    PxU32 count = 0;
    const void* data = nullptr;
};

struct PxConvexFlag { enum Enum { e16_BIT_INDICES = 1, eCOMPUTE_CONVEX = 4 }; };
struct PxMeshFlag { enum Enum { eFLIPNORMALS = 1, e16_BIT_INDICES = 2 }; };

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxBoundedData polygons;
    PxBoundedData indices;
    PxU16 flags = 0;
    PxU16 vertexLimit = 256;
};

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxU16 flags = 0;
    const PxU16* materialIndices = nullptr;
    PxReal convexEdgeThreshold = 0.001f;
};

struct PxPlatform { enum Enum { ePC = 0, eARM = 1 }; };

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& s) : scale(s) {}
    PxPlatform::Enum targetPlatform = PxPlatform::ePC;
    PxTolerancesScale scale;
};

// A cooked convex hull: at most the description's vertex limit of corners, and its
// triangles. Reference-counted: shapes that use it hold it.
class PxConvexMesh
{
    PX_KIT_INTERNALS
public:
    void release();
    PxU32 getNbVertices() const { return m_VertexCount; }
    const PxVec3* getVertices() const { return m_Vertices; }
    PxU32 getNbPolygons() const { return m_TriangleCount; }
    const PxU16* getTriangles() const { return m_Triangles; }
    PxU32 getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }
private:
    friend class PxPhysics;
    PxConvexMesh() {}
    ~PxConvexMesh();
    PxVec3* m_Vertices = nullptr;
    PxU32 m_VertexCount = 0;
    PxU16* m_Triangles = nullptr;
    PxU32 m_TriangleCount = 0;
    PxU32 m_References = 1;
    void* m_Backend = nullptr;
};

// A cooked triangle mesh: its vertices, its triangles without the degenerate ones, and
// for each kept triangle the index of the triangle it was in the description.
class PxTriangleMesh
{
    PX_KIT_INTERNALS
public:
    void release();
    PxU32 getNbVertices() const { return m_VertexCount; }
    const PxVec3* getVertices() const { return m_Vertices; }
    PxU32 getNbTriangles() const { return m_TriangleCount; }
    const PxU32* getTriangles() const { return m_Triangles; }
    const PxU32* getTrianglesRemap() const { return m_Remap; }
    bool getFlipNormals() const { return m_FlipNormals; }
    PxU32 getReferenceCount() const { return m_References; }
    void acquireReference() { ++m_References; }
private:
    friend class PxPhysics;
    PxTriangleMesh() {}
    ~PxTriangleMesh();
    PxVec3* m_Vertices = nullptr;
    PxU32 m_VertexCount = 0;
    PxU32* m_Triangles = nullptr;
    PxU32* m_Remap = nullptr;
    PxU32 m_TriangleCount = 0;
    bool m_FlipNormals = false;
    PxU32 m_References = 1;
    void* m_Backend = nullptr;
};

// Turns descriptions into the kit's own cooked bytes; the SDK reads them back.
class PxCooking
{
    PX_KIT_INTERNALS
public:
    void release();
    const PxCookingParams& getParams() const { return m_Params; }
    void setParams(const PxCookingParams& params) { m_Params = params; }
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, void* condition = nullptr);
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream);
private:
    friend PxCooking* PxCreateCooking(PxU32, PxFoundation&, const PxCookingParams&);
    explicit PxCooking(const PxCookingParams& params) : m_Params(params) {}
    PxCookingParams m_Params;
};

class PxMaterial
{
    PX_KIT_INTERNALS
public:
    void release();
    void setStaticFriction(PxReal value) { m_StaticFriction = value; }
    void setDynamicFriction(PxReal value) { m_DynamicFriction = value; }
    void setRestitution(PxReal value) { m_Restitution = value; }
    void setFlag(PxMaterialFlag::Enum flag, bool value) { m_Flags = value ? (m_Flags | flag) : (m_Flags & ~flag); }
    PxReal getStaticFriction() const { return m_StaticFriction; }
    PxReal getDynamicFriction() const { return m_DynamicFriction; }
    PxReal getRestitution() const { return m_Restitution; }
    PxMaterialFlags getFlags() const { return m_Flags; }
    void setFrictionCombineMode(PxCombineMode::Enum mode) { m_FrictionCombine = mode; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) { m_RestitutionCombine = mode; }
    PxCombineMode::Enum getFrictionCombineMode() const { return m_FrictionCombine; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_RestitutionCombine; }
    void* userData = nullptr;
private:
    friend class PxPhysics;
    PxMaterial() {}
    PxReal m_StaticFriction = 0, m_DynamicFriction = 0, m_Restitution = 0;
    PxMaterialFlags m_Flags = 0;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
    PxU32 m_Slot = 0;
};

struct ShapeBackend;
struct ActorBackend;
struct SceneBackend;
class PxRigidActor;

class PxShape
{
    PX_KIT_INTERNALS
public:
    PxGeometryType::Enum getGeometryType() const { return m_GeometryType; }
    bool getSphereGeometry(PxSphereGeometry& out) const;
    bool getBoxGeometry(PxBoxGeometry& out) const;
    bool getCapsuleGeometry(PxCapsuleGeometry& out) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& out) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const;
    bool getHeightFieldGeometry(PxHeightFieldGeometry& out) const;
    void setGeometry(const PxGeometry& geometry);
    PxTransform getLocalPose() const { return m_LocalPose; }
    void setLocalPose(const PxTransform& pose);
    PxShapeFlags getFlags() const { return m_Flags; }
    void setFlags(PxShapeFlags flags);
    void setFlag(PxShapeFlag::Enum flag, bool value) { setFlags(value ? (m_Flags | flag) : (m_Flags & ~flag)); }
    PxFilterData getSimulationFilterData() const { return m_SimulationFilterData; }
    void setSimulationFilterData(const PxFilterData& data) { m_SimulationFilterData = data; }
    PxFilterData getQueryFilterData() const { return m_QueryFilterData; }
    void setQueryFilterData(const PxFilterData& data) { m_QueryFilterData = data; }
    void setMaterials(PxMaterial* const* materials, PxU16 count);
    PxU16 getNbMaterials() const { return m_Material != nullptr ? 1 : 0; }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size) const;
    void setContactOffset(PxReal offset) { m_ContactOffset = offset; }
    PxReal getContactOffset() const { return m_ContactOffset; }
    void setRestOffset(PxReal offset) { m_RestOffset = offset; }
    PxReal getRestOffset() const { return m_RestOffset; }
    PxRigidActor* getActor() const { return m_Actor; }
    // The geometry's own data, whichever its kind.
    const PxGeometry& getGeometry() const;
    void* userData = nullptr;

private:
    friend class PxRigidActor;
    friend struct ActorBackend;
    PxShape() {}
    ~PxShape();
    PxRigidActor* m_Actor = nullptr;
    PxGeometryType::Enum m_GeometryType = PxGeometryType::eINVALID;
    PxSphereGeometry m_Sphere;
    PxBoxGeometry m_Box;
    PxCapsuleGeometry m_Capsule;
    PxConvexMeshGeometry m_ConvexMesh;
    PxTriangleMeshGeometry m_TriangleMesh;
    PxHeightFieldGeometry m_HeightField;
    PxTransform m_LocalPose;
    PxShapeFlags m_Flags = 0;
    PxFilterData m_SimulationFilterData;
    PxFilterData m_QueryFilterData;
    PxMaterial* m_Material = nullptr;
    PxReal m_ContactOffset = 0.02f;
    PxReal m_RestOffset = 0.0f;
    ShapeBackend* m_Backend = nullptr;
};

class PxActor
{
    PX_KIT_INTERNALS
public:
    PxActorType::Enum getType() const { return m_Type; }
    PxScene* getScene() const { return m_Scene; }
    PxActorFlags getActorFlags() const { return m_ActorFlags; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    // Removes the actor from its scene and frees it with its shapes.
    void release();
    void* userData = nullptr;
protected:
    explicit PxActor(PxActorType::Enum type) : m_Type(type) {}
    virtual ~PxActor() {}
    friend class PxScene;
    friend struct SceneBackend;
    PxActorType::Enum m_Type;
    PxScene* m_Scene = nullptr;
    PxActorFlags m_ActorFlags = PxActorFlag::eVISUALIZATION;
};

class PxRigidActor : public PxActor
{
    PX_KIT_INTERNALS
public:
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    // The shape is the actor's own; it goes with detachShape or with the actor.
    PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material, PxShapeFlags flags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const { return m_ShapeCount; }
    PxU32 getShapes(PxShape** buffer, PxU32 size, PxU32 start = 0) const;

protected:
    explicit PxRigidActor(PxActorType::Enum type);
    ~PxRigidActor() override;
    friend class PxShape;
    friend class PxActor;
    friend class PxScene;
    friend struct ActorBackend;
    friend struct SceneBackend;
    PxTransform m_GlobalPose;
    PxShape** m_Shapes = nullptr;
    PxU32 m_ShapeCount = 0;
    PxU32 m_ShapeCapacity = 0;
    PxU32 m_SceneIndex = 0;
    ActorBackend* m_Backend = nullptr;
};

class PxRigidStatic : public PxRigidActor
{
    PX_KIT_INTERNALS
private:
    friend class PxPhysics;
    PxRigidStatic() : PxRigidActor(PxActorType::eRIGID_STATIC) {}
};

class PxRigidBody : public PxRigidActor
{
    PX_KIT_INTERNALS
public:
    PxTransform getCMassLocalPose() const { return m_CMassLocalPose; }
    void setCMassLocalPose(const PxTransform& pose);
    PxReal getMass() const { return m_Mass; }
    void setMass(PxReal mass);
    PxVec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxReal getLinearDamping() const { return m_LinearDamping; }
    void setLinearDamping(PxReal damping);
    PxReal getAngularDamping() const { return m_AngularDamping; }
    void setAngularDamping(PxReal damping);
    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    PxReal getMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void setMaxAngularVelocity(PxReal value) { m_MaxAngularVelocity = value; }
    PxRigidBodyFlags getRigidBodyFlags() const { return m_BodyFlags; }
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    // World space, through the centre of mass; refused on kinematic bodies.
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    // Forces and torques added since the last step, for tests and diagnostics.
    PxVec3 getAccumulatedForce() const;
    PxVec3 getAccumulatedTorque() const;
protected:
    explicit PxRigidBody(PxActorType::Enum type) : PxRigidActor(type) {}
    friend class PxRigidActor;
    friend struct ActorBackend;
    friend struct SceneBackend;
    PxTransform m_CMassLocalPose;
    // What every read of the pose multiplies by, and whether that leaves a pose as it is.
    PxTransform m_CMassLocalPoseInverse = PxTransform().getInverse();
    bool m_CMassKeepsPoses = true;
    PxReal m_Mass = 1.0f;
    PxVec3 m_Inertia = PxVec3(1.0f);
    PxReal m_LinearDamping = 0.0f;
    PxReal m_AngularDamping = 0.05f;
    PxReal m_MaxAngularVelocity = 7.0f;
    PxRigidBodyFlags m_BodyFlags = 0;
};

class PxRigidDynamic : public PxRigidBody
{
    PX_KIT_INTERNALS
public:
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;
    bool isSleeping() const;
    // Asks ahead for what getGlobalPose and isSleeping read, one hop of the chain at a
    // call: hop 0 the actor's own fields, hop 1 its backend, hop 2 the body's pose and
    // state. Each hop reads what the hop before asked for; nothing else is read or changed.
    void prefetchGlobalPose(PxU32 hop) const;
    void wakeUp();
    void putToSleep();
    PxReal getSleepThreshold() const { return m_SleepThreshold; }
    void setSleepThreshold(PxReal threshold);
    void setSolverIterationCounts(PxU32 positionIterations, PxU32 velocityIterations = 1);
    void getSolverIterationCounts(PxU32& positionIterations, PxU32& velocityIterations) const;
    PxReal getMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }
    void setMaxDepenetrationVelocity(PxReal value) { m_MaxDepenetrationVelocity = value; }
    PxRigidDynamicFlags getRigidDynamicFlags() const { return m_BodyFlags & PxRigidDynamicFlag::eKINEMATIC; }
    void setRigidDynamicFlag(PxRigidDynamicFlag::Enum flag, bool value) { setRigidBodyFlag(static_cast<PxRigidBodyFlag::Enum>(flag), value); }
private:
    friend class PxPhysics;
    friend class PxRigidBody;
    friend struct ActorBackend;
    friend struct SceneBackend;
    PxRigidDynamic() : PxRigidBody(PxActorType::eRIGID_DYNAMIC) {}
    PxReal m_SleepThreshold = 0.005f;
    PxU32 m_PositionIterations = 4;
    PxU32 m_VelocityIterations = 1;
    PxReal m_MaxDepenetrationVelocity = 1e32f;
    PxTransform m_KinematicTarget;
    bool m_HasKinematicTarget = false;
};

struct PxSceneDesc
{
    explicit PxSceneDesc(const PxTolerancesScale& scale);
    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    const void* filterShaderData = nullptr;
    PxU32 filterShaderDataSize = 0;
    PxSimulationFilterShader filterShader = nullptr;
    PxBroadPhaseType::Enum broadPhaseType = PxBroadPhaseType::eSAP;
    PxFrictionType::Enum frictionType = PxFrictionType::ePATCH;
    PxReal meshContactMargin;
    PxReal contactCorrelationDistance;
    PxReal bounceThresholdVelocity;
    PxReal frictionOffsetThreshold;
    PxSceneFlags flags = PxSceneFlag::eENABLE_ACTIVETRANSFORMS;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxPruningStructure::Enum staticStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    PxPruningStructure::Enum dynamicStructure = PxPruningStructure::eDYNAMIC_AABB_TREE;
    PxU32 dynamicTreeRebuildRateHint = 100;
    void* userData = nullptr;
    PxU32 solverBatchSize = 128;
    PxU32 nbContactDataBlocks = 0;
    PxU32 maxNbContactDataBlocks = 65536;
    PxU32 contactReportStreamBufferSize = 8192;
    PxU32 ccdMaxPasses = 1;
    PxReal wakeCounterResetValue = 0.4f;
};


// Scene queries. A shape takes part when its actor is in the scene and the shape has
// a collision object there (simulation or trigger shapes).
struct PxQueryFlag { enum Enum { eSTATIC = 1, eDYNAMIC = 2, ePREFILTER = 4, ePOSTFILTER = 8, eANY_HIT = 16, eNO_BLOCK = 32 }; };
typedef PxU16 PxQueryFlags;
struct PxHitFlag { enum Enum { ePOSITION = 1, eNORMAL = 2, eDISTANCE = 4, eUV = 8, eMESH_BOTH_SIDES = 128 }; };
typedef PxU16 PxHitFlags;
struct PxQueryHitType { enum Enum { eNONE = 0, eTOUCH = 1, eBLOCK = 2 }; };

struct PxQueryFilterData
{
    PxQueryFilterData() : flags(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC) {}
    PxQueryFilterData(const PxFilterData& d, PxQueryFlags f) : data(d), flags(f) {}
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxFilterData data;
    PxQueryFlags flags;
};

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFF;
};
struct PxLocationHit : public PxQueryHit
{
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = 0;
};
// u, v: the hit is (1 - u - v) of the triangle's first corner, u of its second, v of its third.
struct PxRaycastHit : public PxLocationHit { PxReal u = 0, v = 0; };
struct PxSweepHit : public PxLocationHit {};
struct PxOverlapHit : public PxQueryHit {};

class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() {}
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

// The closest blocking hit, and the touches nearer than it, handed over buffer by buffer.
template<class Hit>
class PxHitCallback
{
public:
    PxHitCallback(Hit* touchBuffer, PxU32 touchCount) : touches(touchBuffer), maxNbTouches(touchCount) {}
    virtual ~PxHitCallback() {}
    // False ends the query.
    virtual bool processTouches(const Hit* buffer, PxU32 count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
    Hit block;
    bool hasBlock = false;
    Hit* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
};

// A callback that keeps what fits in its own buffer.
template<class Hit>
class PxHitBuffer : public PxHitCallback<Hit>
{
public:
    PxHitBuffer(Hit* touchBuffer = nullptr, PxU32 touchCount = 0) : PxHitCallback<Hit>(touchBuffer, touchCount) {}
    bool processTouches(const Hit*, PxU32) override { return false; }
    PxU32 getNbTouches() const { return this->nbTouches; }
    const Hit& getTouch(PxU32 i) const { return this->touches[i]; }
};
typedef PxHitCallback<PxRaycastHit> PxRaycastCallback;
typedef PxHitCallback<PxSweepHit> PxSweepCallback;
typedef PxHitCallback<PxOverlapHit> PxOverlapCallback;
typedef PxHitBuffer<PxRaycastHit> PxRaycastBuffer;
typedef PxHitBuffer<PxSweepHit> PxSweepBuffer;
typedef PxHitBuffer<PxOverlapHit> PxOverlapBuffer;

class PxScene
{
    PX_KIT_INTERNALS
public:
    void release();
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return m_Gravity; }
    void setBounceThresholdVelocity(PxReal value) { m_BounceThresholdVelocity = value; }
    PxReal getBounceThresholdVelocity() const { return m_BounceThresholdVelocity; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback) { m_EventCallback = callback; }
    PxSimulationEventCallback* getSimulationEventCallback() const { return m_EventCallback; }
    PxSimulationFilterShader getFilterShader() const { return m_FilterShader; }
    PxSceneFlags getFlags() const { return m_Flags; }
    const PxSceneDesc& getDesc() const { return m_Desc; }
    void addActor(PxActor& actor);
    void removeActor(PxActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxActorTypeSelectionFlags types) const;
    PxU32 getActors(PxActorTypeSelectionFlags types, PxActor** buffer, PxU32 size, PxU32 start = 0) const;
    // The actor's pairs are filtered again before the next step.
    void resetFiltering(PxActor& actor);
    PxTaskManager* getTaskManager() { return &m_TaskManager; }
    // Hands the step to the dispatcher as one task that holds a reference of the
    // completion task until the step is done.
    void simulate(PxReal elapsedTime, PxBaseTask* completionTask = nullptr, void* scratch = nullptr, PxU32 scratchSize = 0, bool controlSimulation = true);
    bool checkResults(bool block = false);
    bool fetchResults(bool block = false);
    // Steps taken and actor filter resets seen, for tests and diagnostics.
    PxU32 getSimulationCount() const { return m_SimulationCount; }
    PxU32 getResetFilteringCount() const { return m_ResetFilteringCount; }
    // Position iterations the solver ran in the last step: the largest of the awake bodies'.
    PxU32 getLastSolverIterations() const { return m_LastSolverIterations; }
    // Queries against the scene as it stands after the last fetch. Without ePREFILTER
    // every shape blocks; a post-filter is asked only with ePOSTFILTER. Distances are
    // clamped to the scene's extent. Sweeps report shapes overlapping the start at
    // distance 0 with the normal against the direction. Overlaps of sphere, box and
    // capsule geometries.
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
                 const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const;
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall, PxHitFlags hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
               const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const;
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall,
                 const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend struct SceneBackend;
    explicit PxScene(const PxSceneDesc& desc);
    ~PxScene();
    PxSceneDesc m_Desc;
    PxVec3 m_Gravity;
    PxReal m_BounceThresholdVelocity;
    PxSimulationEventCallback* m_EventCallback;
    PxSimulationFilterShader m_FilterShader;
    PxSceneFlags m_Flags;
    PxTaskManager m_TaskManager;
    PxU32 m_SimulationCount = 0;
    PxU32 m_ResetFilteringCount = 0;
    PxU32 m_LastSolverIterations = 0;
    SceneBackend* m_Backend;
};

class PxFoundation
{
    PX_KIT_INTERNALS
public:
    void release();
    void setErrorLevel(PxErrorCode::Enum mask) { m_ErrorLevel = mask; }
    PxErrorCode::Enum getErrorLevel() const { return m_ErrorLevel; }
    PxAllocatorCallback& getAllocatorCallback() { return *m_Allocator; }
    PxErrorCallback& getErrorCallback() { return *m_ErrorCallback; }
    // Reports through the error callback when the code is in the error level.
    void error(PxErrorCode::Enum code, const char* file, int line, const char* message);
private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : m_Allocator(&allocator), m_ErrorCallback(&errors) {}
    PxAllocatorCallback* m_Allocator;
    PxErrorCallback* m_ErrorCallback;
    PxErrorCode::Enum m_ErrorLevel = PxErrorCode::eMASK_ALL;
};

class PxPhysics
{
    PX_KIT_INTERNALS
public:
    void release();
    const PxTolerancesScale& getTolerancesScale() const { return m_Scale; }
    PxFoundation& getFoundation() { return *m_Foundation; }
    PxScene* createScene(const PxSceneDesc& desc);
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxU32 getNbMaterials() const;
    // Occupied slots from the lowest, starting at the start-th.
    PxU32 getMaterials(PxMaterial** buffer, PxU32 size, PxU32 start = 0) const;
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    // Null, with an error, for bytes the kit's cooking did not write.
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    // Null, with an error, for a description that is not valid.
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    PxU32 getNbScenes() const { return m_SceneCount; }

private:
    friend PxPhysics* PxCreateBasePhysics(PxU32, PxFoundation&, const PxTolerancesScale&, bool, void*);
    friend class PxMaterial;
    friend class PxScene;
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(&foundation), m_Scale(scale) {}
    PxFoundation* m_Foundation;
    PxTolerancesScale m_Scale;
    enum { kMaxMaterials = 1024 };
    PxMaterial* m_Materials[kMaxMaterials] = {};
    PxU32 m_SceneCount = 0;
};

// Null when a foundation exists already: there is one per process.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errors);
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool trackOutstandingAllocations, void* profileZoneManager);
bool PxInitExtensions(PxPhysics& physics);
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);
void PxCloseExtensions();
// The SDK the extensions were started on, or null.
PxPhysics* PxGetPhysics();

// The filter shader of scenes that want every pair: default resolution, no reports.
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                              PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                              PxPairFlags& pairFlags, const void* constantBlock, PxU32 constantBlockSize);

struct PxRigidBodyExt
{
    // Mass, mass frame and mass-space inertia of uniform density from the shapes
    // (simulation shapes only unless includeNonSimShapes); the mass frame at the
    // shapes' centre unless massLocalPose is given.
    static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose = nullptr, bool includeNonSimShapes = false);
    static bool updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose = nullptr, bool includeNonSimShapes = false);
    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static PxVec3 getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos);
    // Sweeps every query shape of the actor from its pose; the actor's own shapes never hit.
    static bool linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags, PxSweepHit& closestHit, PxU32& shapeIndex,
                                  const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr, const void* cache = nullptr, PxReal inflation = 0);
    // Touches into the buffer (at most touchHitsSize; overflow set when more were found).
    static PxU32 linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags, PxSweepHit* touchHits, PxU32* touchHitShapeIndices,
                                     PxU32 touchHitsSize, PxSweepHit& block, PxI32& blockingShapeIndex, bool& overflow,
                                     const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr, const void* cache = nullptr, PxReal inflation = 0);
};

struct PxGeometryQuery
{
    static PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation = 1.01f);
    // The closest hit of a ray on one geometry at a pose: 0 or 1 hits.
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, PxReal maxDist, PxHitFlags hitFlags,
                         PxU32 maxHits, PxRaycastHit* rayHits, bool anyHit = false);
};
}
