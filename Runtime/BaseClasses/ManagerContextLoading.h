#pragma once

// Filling the manager context: the settings managers and the global managers
// from "mainData" at start-up, and the level managers of each loaded scene.

#include <string>
#include <utility>
#include <vector>

class AwakeFromLoadQueue;

// (class ID, instance ID) of each global manager in a file, ascending.
typedef std::vector<std::pair<int, int> > GlobalManagerList;

// Each returns an empty text on success, else the error.
std::string PlayerLoadSettingsAndInput(const std::string& path);
std::string PlayerLoadGlobalManagers(const std::string& path);
std::string ResetManagerContextFromLoaded();

void ExtractGlobalManagers(const std::string& path, GlobalManagerList& managers);
void LoadManagers(AwakeFromLoadQueue& queue);
void CollectLevelGameManagers(std::vector<int>& instanceIDs);
void DestroyLevelManagers();
void RemoveDuplicateGameManagers();
