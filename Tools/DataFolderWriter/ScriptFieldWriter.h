#pragma once

// A script component of a class from the loaded script assemblies, with its
// script asset, whose serialized fields are set by name: what the content tools
// write into scenes so that scripts get their settings from stored fields. The
// managed runtime must be running with the game's assemblies loaded.

#include <initializer_list>
#include <string>

struct _MonoClass;
typedef struct _MonoClass MonoClass;
struct _MonoObject;
typedef struct _MonoObject MonoObject;
class MonoScript;
class Object;
class VezeVezozazuv;
namespace Orlim { class GameObject; }

class ScriptFieldWriter
{
public:
    // With a game object the component is added to it and lives on with it;
    // without one, both objects are destroyed with the writer.
    explicit ScriptFieldWriter(const char* className, Orlim::GameObject* gameObject = nullptr, const char* nameSpace = "",
                               const char* assembly = "Assembly-CSharp.dll");
    // Sets the fields of a component made elsewhere (whose class is set); owns nothing.
    explicit ScriptFieldWriter(VezeVezozazuv& behaviour);
    ~ScriptFieldWriter();
    ScriptFieldWriter(const ScriptFieldWriter&) = delete;
    ScriptFieldWriter& operator=(const ScriptFieldWriter&) = delete;

    // False when the class is not found; every setter then fails.
    bool IsValid() const { return m_Behaviour != nullptr; }
    MonoScript* GetScript() const { return m_Script; }
    VezeVezozazuv* GetBehaviour() const { return m_Behaviour; }

    // Each is false when the field is missing or of another type.
    bool SetBool(const char* field, bool value);
    bool SetInt(const char* field, int value);
    bool SetFloat(const char* field, float value);
    bool SetString(const char* field, const std::string& value);
    bool SetVector3(const char* field, float x, float y, float z);
    bool SetIntArray(const char* field, std::initializer_list<int> values);
    bool SetFloatArray(const char* field, std::initializer_list<float> values);
    bool SetReference(const char* field, Object* target);
    // A new object of the field's class, its constructor run, stored in the field; null
    // when the field is missing or not of a class. The caller fills it.
    MonoObject* SetNewObject(const char* field);
    // A new array of the field's element class holding the objects (null ones allowed).
    bool SetObjectArray(const char* field, std::initializer_list<MonoObject*> elements);

private:
    void* FieldAddress(const char* field, int typeCode) const;
    // The address of a T[] field whose elements are of elementClass.
    void* ArrayFieldAddress(const char* field, MonoClass* elementClass) const;

    MonoScript* m_Script;
    VezeVezozazuv* m_Behaviour;
    bool m_OwnsObjects;
};
