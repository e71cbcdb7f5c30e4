using System;
using System.Collections.Generic;
using System.IO;
using OrlimEngine;

// What a game finds of its stored settings and first scene: the names its maker gave it,
// the scene's objects and where they stand, and this
// script's own stored values. What it finds goes to "layout.txt".
public class StoredLayoutReport : VezeVezozazuv
{
    public int stored = 42;
    public string storedText = "kept";
    public Vector3[] storedPoints = { new Vector3(1, 2, 3) };
    public Vector3 storedPoint = new Vector3(1, 1, 1);

    void Start()
    {
        List<string> lines = new List<string>();
        lines.Add("names " + Application.companyName + " " + Application.productName);
        GameObject root = GameObject.Find("Layout root");
        if (root == null)
            lines.Add("root null");
        else
        {
            List<string> children = new List<string>();
            foreach (Transform child in root.transform)
                children.Add(child.name + "@" + child.localPosition.x + "," + child.localPosition.y + "," + child.localPosition.z + "/" + child.gameObject.activeSelf);
            lines.Add("root " + root.transform.childCount + " " + string.Join(" ", children.ToArray()));
        }
        GameObject placed = GameObject.Find("Placed");
        if (placed == null)
            lines.Add("placed null");
        else
        {
            Transform t = placed.transform;
            List<string> children = new List<string>();
            foreach (Transform child in t)
                children.Add(child.name + "@" + child.localPosition.x + "," + child.localPosition.y + "," + child.localPosition.z + "/" + child.gameObject.activeSelf);
            lines.Add("placed " + t.localPosition.x + "," + t.localPosition.y + "," + t.localPosition.z + " " + Mathf.RoundToInt(t.eulerAngles.y) + " " +
                      t.localScale.x + "," + t.localScale.y + "," + t.localScale.z + " " + string.Join(" ", children.ToArray()));
        }
        lines.Add("fields " + stored + " " + storedText + " " + storedPoints.Length + ":" + storedPoints[0].z + " " +
                  storedPoint.x + "," + storedPoint.y + "," + storedPoint.z);
        File.WriteAllLines(Application.dataPath + "/layout.txt", lines.ToArray());
        Application.Quit();
    }
}
