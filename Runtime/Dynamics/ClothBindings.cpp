// The script calls of cloth that copy arrays, check lengths or read flags as floats.
#include "generated/common/modules/NewDynamicsBindings.h"

#include <cstring>
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/PrimitiveColliders.h"
#include "Runtime/Export/ModuleBindingHelpers.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

// Declares the local `cloth` for the rest of the binding. The argument is what a getter hands back
// when `self` gives no cloth, and setters leave it empty because they return void.
#define ORLIM_CLOTH_OR_RETURN(...) ORLIM_SELF_OR_RETURN(cloth, self, __VA_ARGS__)

namespace
{
typedef ReadOnlyScriptingObjectOfType<Orlim::Cloth> ClothArg;

// The managed pair: two references, first and second sphere.
struct ScriptSpherePair
{
    // Array elements are read and written through a cast to this struct, so the field order and
    // size must equal those of the managed pair.
    MonoObject* first;
    MonoObject* second;
};

// Copies the whole block at once, which works only while Vector3f has the same layout natively and
// in the managed array. An empty list gives an array of length 0, not null.
MonoArray* CopyVectorArray(const dynamic_array<Vector3f>& values)
{
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().vector3, sizeof(Vector3f), values.size());
    // An empty array has no element 0 to take the address of, so the copy is skipped.
    if (!values.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Vector3f)), values.data(), values.size() * sizeof(Vector3f));
    return array;
}

MonoClass* CoefficientClass()
{
    return GetBuiltinScriptingClass("ClothSkinningCoefficient", false);
}

void WriteReference(MonoObject*& slot, MonoObject* wrapper)
{
    std::memcpy(&slot, &wrapper, sizeof(wrapper));
}
}

// The property is fixed: the setter drops its argument and this getter answers 0 whatever was
// written before.
ScriptingBool Cloth_Get_Custom_PropSelfCollision(ClothArg)
{
    return 0;
}

void Cloth_Set_Custom_PropSelfCollision(ClothArg, ScriptingBool)
{
}

MonoArray* Cloth_Get_Custom_PropVertices(ClothArg self)
{
    ORLIM_CLOTH_OR_RETURN(nullptr)
    return CopyVectorArray(cloth->GetVertices());
}

MonoArray* Cloth_Get_Custom_PropNormals(ClothArg self)
{
    ORLIM_CLOTH_OR_RETURN(nullptr)
    return CopyVectorArray(cloth->GetNormals());
}

// The flag crosses to scripts as a float, and only 1 and 0 come out.
float Cloth_Get_Custom_PropUseContinuousCollision(ClothArg self)
{
    ORLIM_CLOTH_OR_RETURN(0.0f)
    return cloth->GetUseContinuousCollision() ? 1.0f : 0.0f;
}

// Any value other than zero switches the flag on, so 0.25 and -1 both enable it, while 0 and -0
// disable it. The fraction is lost, since the getter answers only 1 or 0.
void Cloth_Set_Custom_PropUseContinuousCollision(ClothArg self, float value)
{
    ORLIM_CLOTH_OR_RETURN()
    cloth->SetUseContinuousCollision(value != 0.0f);
}

float Cloth_Get_Custom_PropUseVirtualParticles(ClothArg self)
{
    ORLIM_CLOTH_OR_RETURN(0.0f)
    return cloth->GetUseVirtualParticles() ? 1.0f : 0.0f;
}

void Cloth_Set_Custom_PropUseVirtualParticles(ClothArg self, float value)
{
    ORLIM_CLOTH_OR_RETURN()
    cloth->SetUseVirtualParticles(value != 0.0f);
}

// The native coefficients are copied byte for byte, so the managed struct must keep the field
// order and size of ClothConstrainCoefficients.
MonoArray* Cloth_Get_Custom_PropCoefficients(ClothArg self)
{
    ORLIM_CLOTH_OR_RETURN(nullptr)
    typedef Orlim::Cloth::ClothConstrainCoefficients Coefficient;
    const dynamic_array<Coefficient>& coefficients = cloth->GetCoefficients();
    MonoArray* array = scripting_array_new(CoefficientClass(), sizeof(Coefficient), coefficients.size());
    if (!coefficients.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(Coefficient)), coefficients.data(), coefficients.size() * sizeof(Coefficient));
    return array;
}

void Cloth_Set_Custom_PropCoefficients(ClothArg self, MonoArray* value)
{
    ORLIM_CLOTH_OR_RETURN()
    typedef Orlim::Cloth::ClothConstrainCoefficients Coefficient;
    const size_t length = mono_array_length_safe(value);
    // SetCoefficients receives a bare pointer with no length, so this test is what ties the array
    // to the count the cloth holds. With 100 coefficients, an array of 99 logs the error and
    // leaves the cloth as it was.
    if (length != cloth->GetCoefficients().size())
    {
        ErrorString("Number of coefficients must match number of vertices!");
        return;
    }
    // Reached with 0 only when the cloth has no coefficients either; there is then no first
    // element to point at.
    if (length != 0)
        cloth->SetCoefficients(static_cast<const Coefficient*>(scripting_array_element_ptr(value, 0, sizeof(Coefficient))));
}

// Scripts see the frequency as one byte, so the range that can pass either way is 0 to 255.
unsigned char Cloth_Get_Custom_PropSolverFrequency(ClothArg self)
{
    ORLIM_CLOTH_OR_RETURN(0)
    return static_cast<unsigned char>(cloth->GetSolverFrequency());
}

void Cloth_Set_Custom_PropSolverFrequency(ClothArg self, unsigned char value)
{
    ORLIM_CLOTH_OR_RETURN()
    cloth->SetSolverFrequency(value);
}

MonoArray* Cloth_Get_Custom_PropCapsuleColliders(ClothArg self)
{
    ORLIM_CLOTH_OR_RETURN(nullptr)
    const dynamic_array<PPtr<CapsuleCollider> >& references = cloth->m_CapsuleColliders;
    // The references are turned into object pointers in a temporary array first, because
    // CreateScriptingObjectArray takes plain pointers. Each keeps its index, so the script array
    // lines up with the cloth's list.
    dynamic_array<Object*> objects(references.size(), kMemTempAlloc);
    for (size_t i = 0; i < references.size(); ++i)
        objects[i] = static_cast<CapsuleCollider*>(references[i]);
    return CreateScriptingObjectArray(objects.data(), int(objects.size()),
                                      GetScriptingManager().ClassIDToScriptingClass(CapsuleCollider::GetClassIDStatic()));
}

void Cloth_Set_Custom_PropCapsuleColliders(ClothArg self, MonoArray* value)
{
    // The array is checked before the receiver: a null one raises even on a destroyed cloth.
    if (value == nullptr)
    {
        Scripting::RaiseNullException("capsuleColliders array is null");
        return;
    }
    ORLIM_CLOTH_OR_RETURN()
    dynamic_array<PPtr<Object> > references(kMemTempAlloc);
    // The elements arrive as untyped references and are retyped below through their instance IDs,
    // without casting any object pointer.
    ScriptingObjectArrayToPPtrs(value, references);
    cloth->m_CapsuleColliders.resize(references.size());
    for (size_t i = 0; i < references.size(); ++i)
        cloth->m_CapsuleColliders[i] = PPtr<CapsuleCollider>(references[i].GetInstanceID());
    // Called after the list is complete, so the cloth sets up its colliders from the new entries
    // and not from a half-filled list.
    cloth->SetupColliders();
}

// Builds an array of value-type pairs, so each element is filled in place and no separate object
// is made per pair.
MonoArray* Cloth_Get_Custom_PropSphereColliders(ClothArg self)
{
    ORLIM_CLOTH_OR_RETURN(nullptr)
    const dynamic_array<Orlim::Cloth::SphereColliderPair>& pairs = cloth->m_SphereColliders;
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().clothSphereColliderPair, sizeof(ScriptSpherePair), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        ScriptSpherePair& element = *static_cast<ScriptSpherePair*>(scripting_array_element_ptr(array, int(i), sizeof(ScriptSpherePair)));
        // The typed reference is rebuilt as a PPtr<Object> from its instance ID, the form
        // PPtrToScriptingWrapper is given here.
        WriteReference(element.first, PPtrToScriptingWrapper(PPtr<Object>(pairs[i].first.GetInstanceID())));
        WriteReference(element.second, PPtrToScriptingWrapper(PPtr<Object>(pairs[i].second.GetInstanceID())));
    }
    return array;
}

void Cloth_Set_Custom_PropSphereColliders(ClothArg self, MonoArray* value)
{
    // As with the capsules, a null array raises before `self` is looked at. An empty array is
    // accepted and clears the list.
    if (value == nullptr)
    {
        Scripting::RaiseNullException("sphereColliders array is null");
        return;
    }
    ORLIM_CLOTH_OR_RETURN()
    const size_t length = mono_array_length_safe(value);
    // Sized once before the loop, so each index below exists and pairs left over from a longer
    // earlier list are gone.
    cloth->m_SphereColliders.resize(length);
    for (size_t i = 0; i < length; ++i)
    {
        const ScriptSpherePair& element = *static_cast<const ScriptSpherePair*>(scripting_array_element_ptr(value, int(i), sizeof(ScriptSpherePair)));
        // Only the instance IDs of the two spheres are stored, so the cloth keeps no pointer to
        // the managed objects.
        cloth->m_SphereColliders[i] = Orlim::Cloth::SphereColliderPair(PPtr<SphereCollider>(ScriptingObjectToPPtr(element.first).GetInstanceID()),
                                                                        PPtr<SphereCollider>(ScriptingObjectToPPtr(element.second).GetInstanceID()));
    }
    cloth->SetupColliders();
}
