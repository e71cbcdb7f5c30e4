#include "Fuzz/AssemblyMetadataFuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>
#include "Fuzz/FuzzSeeds.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/AssemblyMetadataCheck.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoInitialization.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    bool g_Started = false;
    bool g_LastLoaded = false;
    unsigned g_Runs = 0;
    MonoClass* g_Attribute = nullptr;

    bool QuietConsole(LogType, const char*, va_list) { return false; }

    void StartRuntime()
    {
        if (g_Started)
            return;
        g_Started = true;
        RuntimeInitialize();
        if (getenv("ORLIM_FUZZ_VERBOSE") == nullptr)
            SetLogEntryHandler(&QuietConsole);
        // The game's assemblies reference the engine's: it is found beside them.
        if (!InitializeMonoFromMain({ ORLIM_MANAGED_BUILD_DIR }, ORLIM_MANAGED_BUILD_DIR "/etc", 0, nullptr))
        {
            fprintf(stderr, "the assembly fuzz runtime did not start\n");
            abort();
        }
        // Any attribute class will do: asking for it decodes every attribute of the member.
        g_Attribute = mono_class_from_name(mono_get_corlib(), "System", "NonSerializedAttribute");
    }

    void AskForAttribute(MonoCustomAttrInfo* attributes)
    {
        if (attributes == nullptr)
            return;
        mono_custom_attrs_has_attr(attributes, g_Attribute);
        mono_custom_attrs_free(attributes);
    }

    // What the scripting runtime reads of a script class when a scene's script
    // components are read and their messages looked up.
    void ReadClass(MonoClass* klass)
    {
        mono_class_get_name(klass);
        mono_class_get_namespace(klass);
        mono_class_get_parent(klass);
        mono_class_is_enum(klass);
        AskForAttribute(mono_custom_attrs_from_class(klass));
        void* at = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &at))
        {
            mono_field_get_name(field);
            mono_field_get_flags(field);
            if (MonoType* type = mono_field_get_type(field))
            {
                mono_type_get_type(type);
                mono_class_from_mono_type(type);
            }
            AskForAttribute(mono_custom_attrs_from_field(klass, field));
        }
        at = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &at))
        {
            mono_method_get_name(method);
            if (MonoMethodSignature* signature = mono_method_signature(method))
                mono_signature_get_param_count(signature);
            AskForAttribute(mono_custom_attrs_from_method(method));
        }
    }

    void ReadClasses(MonoImage* image)
    {
        const MonoTableInfo* types = mono_image_get_table_info(image, MONO_TABLE_TYPEDEF);
        const int rows = types != nullptr ? mono_table_info_get_rows(types) : 0;
        // Row 1 is the module's own pseudo-class. Script classes are found by name, as
        // the scripting manager finds them.
        for (int row = 1; row < rows; ++row)
        {
            uint32_t columns[MONO_TYPEDEF_SIZE];
            mono_metadata_decode_row(types, row, columns, MONO_TYPEDEF_SIZE);
            const char* name = mono_metadata_string_heap(image, columns[MONO_TYPEDEF_NAME]);
            const char* nameSpace = mono_metadata_string_heap(image, columns[MONO_TYPEDEF_NAMESPACE]);
            if (MonoClass* klass = mono_class_from_name(image, nameSpace, name))
                ReadClass(klass);
        }
    }

    std::vector<uint8_t> ReadFileBytes(const char* path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }
}

void FuzzAssemblyMetadataOnce(const uint8_t* bytes, size_t size)
{
    StartRuntime();
    g_LastLoaded = false;
    const std::string data(reinterpret_cast<const char*>(bytes), size);
    // Images are shared by name: each run's bytes get a name of their own.
    const std::string name = "/fuzz/Assembly-" + std::to_string(++g_Runs) + ".dll";
    std::string why;
    if (!CheckAssemblyFile(data, why))
    {
        if (getenv("ORLIM_FUZZ_VERBOSE") != nullptr)
            fprintf(stderr, "refused: %s\n", why.c_str());
        return;
    }
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image = mono_image_open_from_data_with_name(const_cast<char*>(data.data()), uint32_t(data.size()), true, &status, false, name.c_str());
    if (status != MONO_IMAGE_OK || image == nullptr)
        return;
    if (!CheckAssemblyMetadata(image, data, why))
    {
        mono_image_close(image);
        return;
    }
    // An assembly's name is looked up in the domain before its bytes: every run loads
    // into a fresh domain, so equal names do not meet the first run's assembly.
    MonoDomain* root = mono_get_root_domain();
    MonoDomain* domain = mono_domain_create_appdomain(const_cast<char*>("Orlim Fuzz Domain"), nullptr);
    if (domain != nullptr && mono_domain_set(domain, false))
    {
        MonoAssembly* assembly = mono_assembly_load_from_full(image, name.c_str(), &status, false);
        if (status == MONO_IMAGE_OK && assembly != nullptr)
        {
            g_LastLoaded = true;
            ReadClasses(mono_assembly_get_image(assembly));
        }
        mono_domain_set(root, false);
    }
    mono_image_close(image);
    if (domain != nullptr)
        mono_domain_unload(domain);
}

bool LastAssemblyWasLoaded() { return g_LastLoaded; }

bool WriteAssemblyMetadataSeeds(const std::string& folder)
{
    const char* const kAssemblies[] = { ORLIM_SAMPLE_SCRIPTS_DLL, ORLIM_MANAGED_BUILD_DIR "/TestScripts/Assembly-CSharp.dll" };
    std::vector<std::vector<uint8_t> > seeds;
    for (const char* path : kAssemblies)
        seeds.push_back(ReadFileBytes(path));
    for (const std::vector<uint8_t>& seed : seeds)
        if (seed.empty())
            return false;
    return WriteSeedFiles(folder, seeds);
}
