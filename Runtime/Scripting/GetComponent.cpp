#include "Runtime/Scripting/GetComponent.h"

#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/VezeVezozazuv.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
    const int kComponentClassID = 2;
    const int kVezeVezozazuvClassID = 114;

    struct CompareParameters
    {
        enum Mode { kDerivedEngineClass = 0, kExactEngineClass = 1, kScriptClass = 2 };
        Mode mode;
        int classID;
        MonoClass* klass;
    };

    CompareParameters ChooseCompareParameters(MonoObject* type)
    {
        CompareParameters parameters = {CompareParameters::kScriptClass, -1, nullptr};
        int classID = -1;
        bool isSealed = false;
        if (scripting_get_orlimclassinformation_from_systemtypeinstance(type, classID, isSealed) && classID != -1)
        {
            parameters.mode = isSealed ? CompareParameters::kExactEngineClass : CompareParameters::kDerivedEngineClass;
            parameters.classID = classID;
            return parameters;
        }
        parameters.klass = scripting_class_from_systemtypeinstance(type);
        return parameters;
    }

    bool Matches(const CompareParameters& parameters, int classID, Orlim::Component* component)
    {
        switch (parameters.mode)
        {
            case CompareParameters::kDerivedEngineClass:
                return Object::ClassDerivesFrom(classID, parameters.classID);
            case CompareParameters::kExactEngineClass:
                return classID == parameters.classID;
            case CompareParameters::kScriptClass:
            {
                if (classID != kVezeVezozazuvClassID || parameters.klass == nullptr)
                    return false;
                MonoClass* scriptClass = static_cast<VezeVezozazuv*>(component)->GetClass();
                return scriptClass != nullptr && scripting_class_is_subclass_of(scriptClass, parameters.klass);
            }
        }
        return false;
    }

    class ComponentSearch
    {
    public:
        ComponentSearch(const ScriptingGetComponentsArgs& args, const CompareParameters& parameters) : m_Args(args), m_Parameters(parameters) {}

        void Run()
        {
            if (!m_Args.recurse)
                Visit(*m_Args.gameObject);
            else if (m_Args.direction == ScriptingGetComponentsArgs::kParents)
                VisitParents(*m_Args.gameObject);
            else
                VisitSubtree(*m_Args.gameObject);
        }

        std::vector<Orlim::Component*> found;

    private:
        bool Done() const { return m_Args.single && !found.empty(); }

        void Visit(Orlim::GameObject& gameObject)
        {
            if (!m_Args.includeInactive && !gameObject.IsActive())
                return;
            for (int i = 0; i < gameObject.GetComponentCount() && !Done(); ++i)
            {
                Orlim::Component* component = gameObject.GetComponentPtrAtIndex(i);
                if (!Matches(m_Parameters, gameObject.GetComponentClassIDAtIndex(i), component))
                    continue;
                if (found.empty())
                    found.reserve(10);
                found.push_back(component);
            }
        }

        // An inactive game object contributes nothing, its descendants still may.
        void VisitSubtree(Orlim::GameObject& gameObject)
        {
            Visit(gameObject);
            Transform* transform = static_cast<Transform*>(gameObject.QueryComponentTransform());
            if (transform == nullptr)
                return;
            for (int i = 0; i < transform->GetChildrenCount() && !Done(); ++i)
                VisitSubtree(transform->GetChild(i).GetGameObject());
        }

        void VisitParents(Orlim::GameObject& gameObject)
        {
            for (Orlim::GameObject* current = &gameObject; current != nullptr && !Done();)
            {
                Visit(*current);
                Transform* transform = static_cast<Transform*>(current->QueryComponentTransform());
                Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
                current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
            }
        }

        const ScriptingGetComponentsArgs& m_Args;
        const CompareParameters& m_Parameters;
    };

    template<class T> T& FieldAt(MonoObject* object, MonoClassField* field)
    {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + scripting_field_get_offset(field));
    }

    void FillResultList(MonoObject* list, const std::vector<Orlim::Component*>& found, MonoClass* elementClass)
    {
        MonoClass* listClass = scripting_object_get_class(list);
        MonoClassField* itemsField = Scripting::BackingArrayFieldForListOfT(listClass);
        MonoClassField* sizeField = scripting_class_get_field_from_name(listClass, "_size");
        MonoClassField* versionField = scripting_class_get_field_from_name(listClass, "_version");
        if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr)
            return;

        const int count = static_cast<int>(found.size());
        MonoArray* items = FieldAt<MonoArray*>(list, itemsField);
        if (items == nullptr || static_cast<int>(scripting_array_length(items)) < count)
        {
            // The list's own element type: a List<T> whose array held another type
            // would refuse the next element of type T it is given.
            if (items != nullptr)
                elementClass = mono_class_get_element_class(scripting_object_get_class(reinterpret_cast<MonoObject*>(items)));
            items = scripting_array_new(elementClass, sizeof(void*), count);
            mono_gc_wbarrier_set_field(list, &FieldAt<MonoArray*>(list, itemsField), reinterpret_cast<MonoObject*>(items));
        }
        const int length = static_cast<int>(scripting_array_length(items));
        for (int i = 0; i < length; ++i)
            mono_array_setref(items, i, i < count ? Scripting::ScriptingWrapperFor(found[i]) : nullptr);
        FieldAt<int32_t>(list, sizeField) = count;
        FieldAt<int32_t>(list, versionField) += 1;
    }
}

MonoObject* ScriptingGetComponentsOfTypeFromGameObject(const ScriptingGetComponentsArgs& args)
{
    if (args.type == nullptr)
    {
        Scripting::RaiseArgumentException("Type cannot be null.");
        return nullptr;
    }
    const CompareParameters parameters = ChooseCompareParameters(args.type);
    ComponentSearch search(args, parameters);
    if (args.gameObject != nullptr)
        search.Run();

    if (args.single)
        return search.found.empty() ? nullptr : Scripting::ScriptingWrapperFor(search.found.front());

    MonoClass* elementClass = GetScriptingManager().GetCommonClasses().component;
    if (args.typedArray)
        elementClass = scripting_class_from_systemtypeinstance(args.type);
    if (args.resultList != nullptr)
    {
        FillResultList(args.resultList, search.found, elementClass);
        return nullptr;
    }
    const int count = static_cast<int>(search.found.size());
    MonoArray* array = scripting_array_new(elementClass, sizeof(void*), count);
    for (int i = 0; i < count; ++i)
        mono_array_setref(array, i, Scripting::ScriptingWrapperFor(search.found[i]));
    return reinterpret_cast<MonoObject*>(array);
}

MonoObject* ScriptingGetComponentsOfTypeFromGameObjectFastPath(Orlim::GameObject& gameObject, MonoObject* type)
{
    int classID = -1;
    bool isSealed = false;
    if (type != nullptr && scripting_get_orlimclassinformation_from_systemtypeinstance(type, classID, isSealed) && classID != -1)
    {
        Orlim::Component* component =
            isSealed ? gameObject.QueryComponentExactTypeImplementation(classID) : gameObject.QueryComponentImplementation(classID);
        return component != nullptr ? Scripting::ScriptingWrapperFor(component) : nullptr;
    }
    ScriptingGetComponentsArgs args;
    args.gameObject = &gameObject;
    args.type = type;
    args.single = true;
    args.includeInactive = true;
    args.typedArray = true;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}

namespace Scripting
{
    MonoObject* GetScriptingWrapperOfComponentOfGameObject(Orlim::GameObject& gameObject, const std::string& className)
    {
        const int classID = Object::StringToClassID(className);
        if (classID != -1 && Object::ClassDerivesFrom(classID, kComponentClassID))
            return ScriptingWrapperFor(gameObject.QueryComponentImplementation(classID));

        MonoClass* target = nullptr;
        // A registered script names its class by class name alone, so a script in a
        // namespace is found without it.
        if (ScriptingManager* manager = GetScriptingManagerPtr())
            if (MonoScript* script = manager->GetMonoScriptManager().FindRuntimeScript(className))
                target = script->GetClass();
        if (target == nullptr && !className.empty())
        {
            // The last component whose script's full class name matches names the class.
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                if (!Object::ClassDerivesFrom(gameObject.GetComponentClassIDAtIndex(i), kVezeVezozazuvClassID))
                    continue;
                VezeVezozazuv* behaviour = static_cast<VezeVezozazuv*>(gameObject.GetComponentPtrAtIndex(i));
                if (behaviour->GetScriptFullClassName() == className)
                    target = behaviour->GetClass();
            }
        }
        if (target == nullptr)
            return nullptr;

        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!Object::ClassDerivesFrom(gameObject.GetComponentClassIDAtIndex(i), kVezeVezozazuvClassID))
                continue;
            MonoObject* instance = gameObject.GetComponentPtrAtIndex(i)->GetCachedScriptingObject();
            if (instance != nullptr && scripting_class_is_subclass_of(scripting_object_get_class(instance), target))
                return instance;
        }
        return nullptr;
    }

    MonoObject* GetComponentObjectToScriptingObject(Object* component, Orlim::GameObject*, int)
    {
        return ScriptingWrapperFor(component);
    }
}
