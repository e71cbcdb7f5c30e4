#pragma once

#include <map>
#include <set>

// Fixed rules between component classes, keyed by class ID: which classes a
// component needs on its game object, which it cannot share one with, and which may
// appear more than once. Rules on a base class are expanded to every class derived
// from it that is registered when the rules are first built. Main thread only.

typedef std::set<int> ClassIDSet;

// Builds the rules once; later calls return at once.
void InitComponentRequirements();

// The class's set; a class without rules gets an empty one.
const ClassIDSet& FindRequiredComponentsForComponent(int classID);
const ClassIDSet& FindConflictingComponents(int classID);

// The exact class only: a class derived from a listed one does not inherit the permission.
bool DoesComponentAllowMultipleInclusion(int classID);

// Adds the class and, for a class not yet in the set, everything it requires, recursively.
void FindAllRequiredComponentsRecursive(int classID, ClassIDSet& classes);

// The class or its nearest ancestor below Object registered as replaceable, else -1.
int GetAllowComponentReplacementClass(int classID);

void AddRequiredClassIMPL(int classID, int requiredClassID);
void AddConflictingClassIMPL(int classID, int conflictingClassID);
void AddAllowsMultipleInclusionIMPL(int classID);
void AddAllowComponentReplacementIMPL(int classID);
void RemoveAllowComponentReplacementIMPL(int classID);
