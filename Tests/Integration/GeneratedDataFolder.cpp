#include "Tests/Integration/GeneratedDataFolder.h"

#include <filesystem>
#include <vector>

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataFolderWriter/SerializedFileWriter.h"

bool WriteGeneratedMainData(const std::string& dataFolder, const GeneratedMainData& content)
{
    // The writer needs the object model and a persistent manager: the same
    // bring-up the player does, torn down again before the player's own.
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    InitPathNamePersistentManager();
    InitializeEngineNoGraphics();

    const int kClassIDs[] = {
        PlayerSettings::GetClassIDStatic(), InputManager::GetClassIDStatic(), BuildSettings::GetClassIDStatic(),
        GraphicsSettings::GetClassIDStatic(), QualitySettings::GetClassIDStatic(),
        RuntimeInitializeOnLoadManager::GetClassIDStatic(), CloudWebServicesManager::GetClassIDStatic(),
        TimeManager::GetClassIDStatic(),
    };
    const std::string path = AppendPathName(dataFolder, "mainData");
    SerializedFileWriter writer(path);
    std::vector<Object*> objects;
    for (int classID : kClassIDs)
    {
        if (classID == content.omitClassID)
            continue;
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        if (InputManager* input = dynamic_cast<InputManager*>(object))
            input->GetAxes().push_back(InputAxis(content.extraAxis));
        if (TimeManager* time = dynamic_cast<TimeManager*>(object))
        {
            time->SetFixedDeltaTime(content.fixedTimestep);
            time->SetMaximumDeltaTime(content.maximumTimestep);
        }
        writer.AddObject(*object);
        objects.push_back(object);
    }
    const bool written = writer.WriteToFile(path);
    for (Object* object : objects)
        DestroySingleObject(object);

    CleanupEngine();
    CleanupPersistentManager();
    return written;
}
