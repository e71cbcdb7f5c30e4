#pragma once

// Small modal windows of the player's own, for the forms it shows before its main
// window exists (the launch configuration and the key capture): labels, tables of
// text cells, check boxes, a group of radio cells, buttons and a busy bar, drawn with
// the window system's 2D renderer and a system font. Main thread only.

#include <string>
#include <vector>

namespace platform
{
class DialogWindow;

struct DialogEvent
{
    enum Type
    {
        kNone,
        // A button was pressed: control is its id.
        kButton,
        // A cell of a table was clicked: control, row, column.
        kCellClicked,
        // Return or Enter was pressed while a table had the focus: control.
        kReturnInTable,
        // The window's close box was pressed.
        kClosed,
    };
    Type type = kNone;
    int control = -1;
    int row = -1;
    int column = -1;
};

// Null when there is no window system or no font to draw with.
DialogWindow* CreateDialogWindow(const char* title, int width, int height);
void DestroyDialogWindow(DialogWindow* window);
void SetDialogTitle(DialogWindow* window, const char* title);
void RaiseDialogWindow(DialogWindow* window);
// The index of the display that holds the window's centre, -1 when unknown.
int GetDialogDisplayIndex(const DialogWindow* window);

int AddDialogLabel(DialogWindow* window, int x, int y, int width, int height, const char* text);
void SetDialogLabelText(DialogWindow* window, int label, const char* text);

// columnWidths gives the number of columns and their widths.
int AddDialogTable(DialogWindow* window, int x, int y, int width, int height, const std::vector<int>& columnWidths);
void SetDialogTableRows(DialogWindow* window, int table, const std::vector<std::vector<std::string> >& rows);
// -1 when no row is selected.
int GetDialogTableSelectedRow(const DialogWindow* window, int table);
void SetDialogTableSelectedRow(DialogWindow* window, int table, int row);
// The table that takes the arrow keys and Return.
void SetDialogFocus(DialogWindow* window, int table);

int AddDialogCheckBox(DialogWindow* window, int x, int y, int width, int height, const char* text);
bool GetDialogCheckBox(const DialogWindow* window, int checkBox);
void SetDialogCheckBox(DialogWindow* window, int checkBox, bool on);

// A column of radio cells, one per title, each tagged.
int AddDialogRadioGroup(DialogWindow* window, int x, int y, int width, int height);
void SetDialogRadioCells(DialogWindow* window, int group, const std::vector<std::string>& titles, const std::vector<int>& tags);
// -1 when no cell is selected.
int GetDialogRadioSelectedTag(const DialogWindow* window, int group);
bool SelectDialogRadioTag(DialogWindow* window, int group, int tag);

int AddDialogButton(DialogWindow* window, int x, int y, int width, int height, const char* text);
int AddDialogBusyBar(DialogWindow* window, int x, int y, int width, int height);

// Every key (by the system's virtual key code) and mouse button (0 left, 1 right, 2
// middle...) that goes down or up in the window, handed on as it is taken in: a press and
// release between two passes still counts.
typedef void (*DialogInputHandler)(bool isMouseButton, int code, bool down, void* userData);
void SetDialogInputHandler(DialogWindow* window, DialogInputHandler handler, void* userData);

// Hands over the window's waiting events (waiting at most maxWait seconds for one),
// redraws it and answers the first user action among them. Without a window it only
// lets the window system take in its events.
DialogEvent RunDialogOnce(DialogWindow* window, double maxWait);
}
