using System;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

[Serializable] public class ClonedTarget { public GameObject target; public int number; }

// A game that fills its collections of value types and copies itself: the copy holds the
// same values in collections of its own, and keeps them when the original changes.
// References held in collections of nested objects follow the copy as a field does.
// What each holds goes to "arrays.txt".
public class ClonedValueArrays : ValueArrays
{
    public GameObject single;
    public ClonedTarget[] targets;
    public List<ClonedTarget> targetList;
    static bool s_Copied;

    static string Where(GameObject o, GameObject copyRoot)
    {
        if (o == null) return "null";
        return o.name + (o.transform.parent == copyRoot.transform ? " in copy" : " elsewhere");
    }

    void Start()
    {
        if (s_Copied)
            return;
        s_Copied = true;
        Fill();
        GameObject child = new GameObject("Child");
        child.transform.parent = transform;
        single = child;
        targets = new ClonedTarget[] { new ClonedTarget(), new ClonedTarget() };
        targets[0].target = child; targets[0].number = 5; targets[1].number = 6;
        targetList = new List<ClonedTarget>();
        targetList.Add(new ClonedTarget()); targetList[0].target = child; targetList[0].number = 7;
        ClonedValueArrays copy = (ClonedValueArrays)Instantiate(this);
        string before = copy.Dump();
        points[0].x = 100;
        colors32[0].r = 200;
        ushorts[2] = 9;
        File.WriteAllLines(Application.dataPath + "/arrays.txt", new string[] {
            "original " + Dump(),
            "copy " + before,
            "copy after " + copy.Dump(),
            "own " + (copy.points != points) + " " + (copy.colors32 != colors32) + " " + (copy.ushorts != ushorts),
            "single " + Where(copy.single, copy.gameObject),
            "targets " + copy.targets.Length + " " + Where(copy.targets[0].target, copy.gameObject) + " " + copy.targets[0].number + " " +
                Where(copy.targets[1].target, copy.gameObject) + " " + copy.targets[1].number + " " + (copy.targets[0] != targets[0]),
            "list " + copy.targetList.Count + " " + Where(copy.targetList[0].target, copy.gameObject) + " " + copy.targetList[0].number,
        });
        Application.Quit();
    }
}
