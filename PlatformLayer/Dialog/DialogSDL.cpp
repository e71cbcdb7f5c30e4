// The player's small modal windows over SDL2's 2D renderer, with text from SDL_ttf.

#include "PlatformLayer/Dialog/Dialog.h"
#include "PlatformLayer/Dialog/FontLibraryTTF.h"
#include "PlatformLayer/Input/Keyboard.h"
#include "PlatformLayer/Window/Window.h"

#include <SDL2/SDL.h>
#include <algorithm>

namespace platform
{
namespace
{
    const char* const kDialogFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const int kDialogFontSize = 13;
    // Shared by drawing, hit testing and scrolling of tables and radio cells, which must agree on
    // it.
    const int kTableRowHeight = 18;

    enum ControlKind { kLabel, kTable, kCheckBox, kRadioGroup, kButton, kBusyBar };

    // One record serves the different kinds, and each kind uses only some of the fields. A radio
    // group keeps its titles in rows, one cell to a row, with tags running parallel to them.
    struct DialogControl
    {
        ControlKind kind;
        SDL_Rect frame;
        std::string text;
        bool on = false;
        std::vector<int> columnWidths;
        std::vector<std::vector<std::string> > rows;
        std::vector<int> tags;
        // An index into rows, for tables and radio groups; -1 means none.
        int selected = -1;
        int firstVisibleRow = 0;
    };

    DialogControl MakeControl(ControlKind kind, int x, int y, int width, int height, const std::string& text)
    {
        DialogControl control;
        control.kind = kind;
        control.frame = SDL_Rect{ x, y, width, height };
        control.text = text;
        return control;
    }

    SDL_Color Colour(Uint8 r, Uint8 g, Uint8 b) { return SDL_Color{ r, g, b, 255 }; }
}

// Holds the SDL objects and the controls of one dialog. A control's id is its index in controls,
// and since controls are only ever appended, an id stays valid for the life of the window.
class DialogWindow
{
public:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    TTF_Font* font = nullptr;
    std::vector<DialogControl> controls;
    // The id of the table that takes the keys, -1 while there is none.
    int focus = -1;
    // Start time in SDL ticks, from which the busy bar's position is worked out.
    Uint32 openedAt = 0;
    DialogInputHandler inputHandler = nullptr;
    void* inputUserData = nullptr;

    // A negative code is dropped before it reaches the handler.
    void HandOn(bool isMouseButton, int code, bool down)
    {
        if (inputHandler != nullptr && code >= 0)
            inputHandler(isMouseButton, code, down, inputUserData);
    }

    // Appending may move the array, so a pointer got from Control must not be kept across this
    // call.
    int Add(const DialogControl& control)
    {
        controls.push_back(control);
        return static_cast<int>(controls.size()) - 1;
    }
    // Answers null for an id out of range, and the setters and getters built on it then do nothing
    // or give a default.
    DialogControl* Control(int id) { return id >= 0 && id < static_cast<int>(controls.size()) ? &controls[id] : nullptr; }
    const DialogControl* Control(int id) const { return id >= 0 && id < static_cast<int>(controls.size()) ? &controls[id] : nullptr; }

    void Fill(const SDL_Rect& rect, SDL_Color colour)
    {
        SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
        SDL_RenderFillRect(renderer, &rect);
    }
    void Outline(const SDL_Rect& rect, SDL_Color colour)
    {
        SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, colour.a);
        SDL_RenderDrawRect(renderer, &rect);
    }
    // Builds a new surface and texture for each call and frees both, so nothing is cached between
    // frames. The font library must be there, which CreateDialogWindow has checked before a window
    // exists.
    void Text(const std::string& text, int x, int y, int maxWidth, SDL_Color colour)
    {
        if (text.empty() || maxWidth <= 0)
            return;
        SDL_Surface* surface = GetFontLibraryTTF()->RenderUTF8_Blended(font, text.c_str(), colour);
        if (surface == nullptr)
            return;
        if (SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface))
        {
            // Source and target have the same size, so long text is cut at the right and not
            // squeezed: 120 pixels of text in a width of 80 show their left 80.
            SDL_Rect source = { 0, 0, std::min(surface->w, maxWidth), surface->h };
            SDL_Rect target = { x, y, source.w, source.h };
            SDL_RenderCopy(renderer, texture, &source, &target);
            SDL_DestroyTexture(texture);
        }
        SDL_FreeSurface(surface);
    }

    // Counts whole rows only: a height of 100 gives 5. The minimum of one keeps the scrolling sums
    // meaningful for a very low table.
    int VisibleRows(const DialogControl& table) const { return std::max(1, table.frame.h / kTableRowHeight); }
    // Scrolls by the least amount that brings the selection into view. With 5 visible rows, a
    // first row of 0 and row 7 selected, the first row becomes 3.
    void KeepSelectionVisible(DialogControl& table)
    {
        const int visible = VisibleRows(table);
        if (table.selected >= 0 && table.selected < table.firstVisibleRow)
            table.firstVisibleRow = table.selected;
        if (table.selected >= table.firstVisibleRow + visible)
            table.firstVisibleRow = table.selected - visible + 1;
        // Also pulls the view back when the table has shrunk: with 6 rows left and 5 visible, the
        // first row can be at most 1. With no selection this clamp is the only step that acts.
        const int last = std::max(0, static_cast<int>(table.rows.size()) - visible);
        table.firstVisibleRow = std::clamp(table.firstVisibleRow, 0, last);
    }

    void Draw();
    void DrawTable(const DialogControl& table, bool focused);
    DialogEvent Click(int x, int y);
    DialogEvent Key(SDL_Keycode key);
};

void DialogWindow::DrawTable(const DialogControl& table, bool focused)
{
    Fill(table.frame, Colour(255, 255, 255));
    const int visible = VisibleRows(table);
    for (int i = 0; i < visible; ++i)
    {
        const int row = table.firstVisibleRow + i;
        if (row >= static_cast<int>(table.rows.size()))
            break;
        const int y = table.frame.y + i * kTableRowHeight;
        const bool selected = row == table.selected;
        // Painted before the cells so that their text lies on top. The grey variant keeps the
        // selection visible while another control has the focus.
        if (selected)
            Fill(SDL_Rect{ table.frame.x + 1, y + 1, table.frame.w - 2, kTableRowHeight - 1 }, focused ? Colour(56, 117, 215) : Colour(200, 200, 200));
        int x = table.frame.x + 4;
        // Stops at the shorter of the two lists, so a row may have fewer cells than the table has
        // columns.
        for (size_t column = 0; column < table.columnWidths.size() && column < table.rows[row].size(); ++column)
        {
            // Six pixels less than the column leave a gap before the next one: a column of 100
            // shows at most 94 pixels of text.
            Text(table.rows[row][column], x, y + 1, table.columnWidths[column] - 6, selected && focused ? Colour(255, 255, 255) : Colour(0, 0, 0));
            x += table.columnWidths[column];
        }
    }
    Outline(table.frame, focused ? Colour(56, 117, 215) : Colour(150, 150, 150));
}

// Paints the whole window afresh in id order, so a later control covers an earlier one where they
// overlap.
void DialogWindow::Draw()
{
    SDL_SetRenderDrawColor(renderer, 236, 236, 236, 255);
    SDL_RenderClear(renderer);
    for (size_t id = 0; id < controls.size(); ++id)
    {
        const DialogControl& control = controls[id];
        const SDL_Rect& f = control.frame;
        switch (control.kind)
        {
        case kLabel:
            Text(control.text, f.x, f.y, f.w, Colour(0, 0, 0));
            break;
        case kTable:
            DrawTable(control, focus == static_cast<int>(id));
            break;
        case kCheckBox:
        {
            SDL_Rect box = { f.x, f.y + 2, 14, 14 };
            Fill(box, Colour(255, 255, 255));
            Outline(box, Colour(120, 120, 120));
            if (control.on)
                Fill(SDL_Rect{ box.x + 3, box.y + 3, 8, 8 }, Colour(56, 117, 215));
            Text(control.text, f.x + 20, f.y, f.w - 20, Colour(0, 0, 0));
            break;
        }
        case kRadioGroup:
            for (size_t cell = 0; cell < control.rows.size(); ++cell)
            {
                const int y = f.y + static_cast<int>(cell) * kTableRowHeight;
                SDL_Rect dot = { f.x, y + 3, 12, 12 };
                Fill(dot, Colour(255, 255, 255));
                Outline(dot, Colour(120, 120, 120));
                if (static_cast<int>(cell) == control.selected)
                    Fill(SDL_Rect{ dot.x + 3, dot.y + 3, 6, 6 }, Colour(56, 117, 215));
                // Click finds a cell from the same row height, so the whole line, title included,
                // selects it and not just the dot.
                Text(control.rows[cell].empty() ? std::string() : control.rows[cell][0], f.x + 18, y, f.w - 18, Colour(0, 0, 0));
            }
            break;
        case kButton:
            Fill(f, Colour(250, 250, 250));
            Outline(f, Colour(120, 120, 120));
            {
                int w = 0, h = 0;
                // Measured first to centre the text: a label 30 wide on a button of 80 starts 25
                // pixels in.
                GetFontLibraryTTF()->SizeUTF8(font, control.text.c_str(), &w, &h);
                Text(control.text, f.x + (f.w - w) / 2, f.y + (f.h - h) / 2, f.w, Colour(0, 0, 0));
            }
            break;
        case kBusyBar:
        {
            Fill(f, Colour(255, 255, 255));
            Outline(f, Colour(150, 150, 150));
            const int span = std::max(1, f.w / 4);
            // The block moves one pixel every 8 ms, from just left of the bar to its right end.
            // For a width of 200 the span is 50 and the offset runs from -50 to 199, so one pass
            // takes 250 steps, or 2 seconds.
            const int offset = static_cast<int>(((SDL_GetTicks() - openedAt) / 8) % static_cast<Uint32>(f.w + span)) - span;
            // Both ends are held inside the border, so the block slides in and out. At offset -50
            // the right end lies left of the left end, and nothing is filled.
            const int left = std::max(f.x + 1, f.x + offset);
            const int right = std::min(f.x + f.w - 1, f.x + offset + span);
            if (right > left)
                Fill(SDL_Rect{ left, f.y + 1, right - left, f.h - 2 }, Colour(56, 117, 215));
            break;
        }
        }
    }
    SDL_RenderPresent(renderer);
}

// Acts on the first control in id order that holds the point, labels and busy bars excepted. Only
// tables and buttons report an event; check boxes and radio groups just change their state, which
// the caller reads when it needs it.
DialogEvent DialogWindow::Click(int x, int y)
{
    DialogEvent event;
    const SDL_Point point = { x, y };
    for (size_t id = 0; id < controls.size(); ++id)
    {
        DialogControl& control = controls[id];
        if (!SDL_PointInRect(&point, &control.frame))
            continue;
        switch (control.kind)
        {
        case kTable:
        {
            focus = static_cast<int>(id);
            // With first visible row 3, a click 40 pixels below the table's top gives 3 + 2 = row
            // 5.
            const int row = control.firstVisibleRow + (y - control.frame.y) / kTableRowHeight;
            // A click below the last row still moves the focus but keeps the selection and reports
            // nothing.
            if (row >= static_cast<int>(control.rows.size()))
                return event;
            control.selected = row;
            int column = 0;
            // Adds up the widths until the right edge passes x. With widths 100 and 60, a click
            // 130 pixels in passes the first edge and stops at column 1.
            for (int left = control.frame.x; column < static_cast<int>(control.columnWidths.size()); ++column)
            {
                left += control.columnWidths[column];
                if (x < left)
                    break;
            }
            event.type = DialogEvent::kCellClicked;
            event.control = static_cast<int>(id);
            event.row = row;
            // A click to the right of the last column counts as that column. A table without
            // columns reports -1.
            event.column = std::min(column, static_cast<int>(control.columnWidths.size()) - 1);
            return event;
        }
        case kCheckBox:
            control.on = !control.on;
            return event;
        case kRadioGroup:
        {
            const int cell = (y - control.frame.y) / kTableRowHeight;
            // The frame can be taller than its cells, so a click in the empty part leaves the
            // selection alone.
            if (cell < static_cast<int>(control.rows.size()))
                control.selected = cell;
            return event;
        }
        case kButton:
            event.type = DialogEvent::kButton;
            event.control = static_cast<int>(id);
            return event;
        // Labels and busy bars take no clicks, so the search goes on to controls that lie under
        // the same point.
        default:
            break;
        }
    }
    return event;
}

// Keys matter only while a table has the focus. Moving the selection gives no event, so the caller
// asks for the selected row itself.
DialogEvent DialogWindow::Key(SDL_Keycode key)
{
    DialogEvent event;
    DialogControl* table = Control(focus);
    if (table == nullptr || table->kind != kTable)
        return event;
    const int count = static_cast<int>(table->rows.size());
    // Tested before the empty check, so Return is reported for a table without rows too. The
    // event's row stays -1.
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
    {
        event.type = DialogEvent::kReturnInTable;
        event.control = focus;
        return event;
    }
    if (count == 0)
        return event;
    // With nothing selected, -1 + 1 makes Down pick the first row, and the limit at 0 makes Up do
    // the same.
    if (key == SDLK_DOWN)
        table->selected = std::min(count - 1, table->selected + 1);
    else if (key == SDLK_UP)
        table->selected = std::max(0, table->selected - 1);
    else if (key == SDLK_HOME)
        table->selected = 0;
    else if (key == SDLK_END)
        table->selected = count - 1;
    KeepSelectionVisible(*table);
    return event;
}

// Gets the font before it opens the window, so a missing font does not flash an empty window. Each
// later failure gives back what was acquired before it.
DialogWindow* CreateDialogWindow(const char* title, int width, int height)
{
    if (!InitializeWindowSystem() || IsHeadlessWindowSystem())
        return nullptr;
    const FontLibraryTTF* ttf = GetFontLibraryTTF();
    // Init runs only when the library is not yet initialised, so a second dialog does not
    // initialise it again.
    if (ttf == nullptr || (ttf->WasInit() == 0 && ttf->Init() != 0))
        return nullptr;
    TTF_Font* font = ttf->OpenFont(kDialogFontPath, kDialogFontSize);
    if (font == nullptr)
        return nullptr;
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN);
    // A failed window leaves the renderer null as well, so the one check below covers both
    // failures.
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (renderer == nullptr)
    {
        if (window != nullptr)
            SDL_DestroyWindow(window);
        ttf->CloseFont(font);
        return nullptr;
    }
    DialogWindow* dialog = new DialogWindow();
    dialog->window = window;
    dialog->renderer = renderer;
    dialog->font = font;
    dialog->openedAt = SDL_GetTicks();
    return dialog;
}

void DestroyDialogWindow(DialogWindow* window)
{
    if (window == nullptr)
        return;
    // The renderer belongs to the window, so it goes first. The font library itself stays
    // initialised for later dialogs.
    SDL_DestroyRenderer(window->renderer);
    SDL_DestroyWindow(window->window);
    GetFontLibraryTTF()->CloseFont(window->font);
    delete window;
}

// Replaces the earlier handler, and null turns the calls off. userData is handed back as given, so
// it must stay valid while the handler is set.
void SetDialogInputHandler(DialogWindow* window, DialogInputHandler handler, void* userData)
{
    window->inputHandler = handler;
    window->inputUserData = userData;
}

void SetDialogTitle(DialogWindow* window, const char* title) { SDL_SetWindowTitle(window->window, title); }
void RaiseDialogWindow(DialogWindow* window) { SDL_RaiseWindow(window->window); }
int GetDialogDisplayIndex(const DialogWindow* window) { return SDL_GetWindowDisplayIndex(window->window); }

int AddDialogLabel(DialogWindow* window, int x, int y, int width, int height, const char* text)
{
    DialogControl control = MakeControl(kLabel, x, y, width, height, text);
    return window->Add(control);
}

void SetDialogLabelText(DialogWindow* window, int label, const char* text)
{
    if (DialogControl* control = window->Control(label))
        control->text = text;
}

int AddDialogTable(DialogWindow* window, int x, int y, int width, int height, const std::vector<int>& columnWidths)
{
    DialogControl control = MakeControl(kTable, x, y, width, height, std::string());
    control.columnWidths = columnWidths;
    const int id = window->Add(control);
    // The first table added takes the focus, so the arrow keys work without a call to
    // SetDialogFocus.
    if (window->focus < 0)
        window->focus = id;
    return id;
}

void SetDialogTableRows(DialogWindow* window, int table, const std::vector<std::vector<std::string> >& rows)
{
    DialogControl* control = window->Control(table);
    if (control == nullptr)
        return;
    control->rows = rows;
    // The selection is kept by index, not by content. With row 7 selected, a new list of 5 rows
    // clears it, while one of 10 leaves row 7 selected even if its text differs.
    if (control->selected >= static_cast<int>(rows.size()))
        control->selected = -1;
    window->KeepSelectionVisible(*control);
}

int GetDialogTableSelectedRow(const DialogWindow* window, int table)
{
    const DialogControl* control = window->Control(table);
    return control != nullptr ? control->selected : -1;
}

void SetDialogTableSelectedRow(DialogWindow* window, int table, int row)
{
    DialogControl* control = window->Control(table);
    if (control == nullptr)
        return;
    // A row out of range clears the selection, so the rows must be set before one of them is
    // selected.
    control->selected = row >= 0 && row < static_cast<int>(control->rows.size()) ? row : -1;
    window->KeepSelectionVisible(*control);
}

// The id is not checked here. Key ignores an id that names no table, so -1 turns off the table
// keys, until a table added later claims the focus.
void SetDialogFocus(DialogWindow* window, int table) { window->focus = table; }

int AddDialogCheckBox(DialogWindow* window, int x, int y, int width, int height, const char* text)
{
    DialogControl control = MakeControl(kCheckBox, x, y, width, height, text);
    return window->Add(control);
}

bool GetDialogCheckBox(const DialogWindow* window, int checkBox)
{
    const DialogControl* control = window->Control(checkBox);
    return control != nullptr && control->on;
}

void SetDialogCheckBox(DialogWindow* window, int checkBox, bool on)
{
    if (DialogControl* control = window->Control(checkBox))
        control->on = on;
}

int AddDialogRadioGroup(DialogWindow* window, int x, int y, int width, int height)
{
    DialogControl control = MakeControl(kRadioGroup, x, y, width, height, std::string());
    return window->Add(control);
}

// Replaces the cells and drops the selection, so a tag has to be selected after this call. The
// frame only grows: five titles need 90 pixels, and without that height Click would miss the lower
// cells.
void SetDialogRadioCells(DialogWindow* window, int group, const std::vector<std::string>& titles, const std::vector<int>& tags)
{
    DialogControl* control = window->Control(group);
    if (control == nullptr)
        return;
    control->rows.clear();
    for (const std::string& title : titles)
        control->rows.push_back({ title });
    control->tags = tags;
    // Keeps one tag per cell, which the lookup by selected index relies on. Three titles with tags
    // 1 and 2 give 1, 2, -1, and surplus tags are cut.
    control->tags.resize(titles.size(), -1);
    control->selected = -1;
    // More cells than the group's height: they share it.
    control->frame.h = std::max(control->frame.h, static_cast<int>(titles.size()) * kTableRowHeight);
}

// A selected cell that was given no tag also answers -1.
int GetDialogRadioSelectedTag(const DialogWindow* window, int group)
{
    const DialogControl* control = window->Control(group);
    if (control == nullptr || control->selected < 0)
        return -1;
    return control->tags[control->selected];
}

// Takes the first cell with the tag. When none has it, the earlier selection stays.
bool SelectDialogRadioTag(DialogWindow* window, int group, int tag)
{
    DialogControl* control = window->Control(group);
    if (control == nullptr)
        return false;
    for (size_t i = 0; i < control->tags.size(); ++i)
    {
        if (control->tags[i] == tag)
        {
            control->selected = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

int AddDialogButton(DialogWindow* window, int x, int y, int width, int height, const char* text)
{
    DialogControl control = MakeControl(kButton, x, y, width, height, text);
    return window->Add(control);
}

int AddDialogBusyBar(DialogWindow* window, int x, int y, int width, int height)
{
    DialogControl control = MakeControl(kBusyBar, x, y, width, height, std::string());
    return window->Add(control);
}

// Only the window, key and mouse events are taken from the queue: device notices stay
// for the input layer, which reads the devices while a dialog is up.
static bool TakeDialogEvent(SDL_Event& event)
{
    // Each pair is an inclusive range of event types. They are tried in this order on each call,
    // so a waiting key press is taken before a waiting mouse click, even if the click came first.
    const Uint32 kRanges[][2] = { { SDL_QUIT, SDL_QUIT }, { SDL_WINDOWEVENT, SDL_WINDOWEVENT }, { SDL_KEYDOWN, SDL_KEYUP },
                                  { SDL_MOUSEMOTION, SDL_MOUSEWHEEL } };
    for (const auto& range : kRanges)
    {
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, range[0], range[1]) == 1)
            return true;
    }
    return false;
}

// Does one pass: take in events, act on them, draw. It is meant to be called in a loop, as each
// call reports at most one action.
DialogEvent RunDialogOnce(DialogWindow* window, double maxWait)
{
    DialogEvent result;
    if (window == nullptr)
    {
        // No window to draw: the devices' state still follows the events.
        SDL_PumpEvents();
        // Sleeps at most 20 ms, so that a caller's loop does not spin.
        SDL_Delay(static_cast<Uint32>(std::min(maxWait, 0.02) * 1000.0));
        return result;
    }
    const Uint32 id = SDL_GetWindowID(window->window);
    SDL_PumpEvents();
    SDL_Event event;
    // Sleeps only when nothing is waiting, and again for at most 20 ms: a maxWait of 0.5 still
    // returns after about 20. The short pass keeps the busy bar moving.
    if (!SDL_HasEvents(SDL_QUIT, SDL_MOUSEWHEEL) && maxWait > 0.0)
    {
        SDL_Delay(static_cast<Uint32>(std::min(maxWait, 0.02) * 1000.0));
        SDL_PumpEvents();
    }
    // Empties the queue of these types even after an action is found, so that the input handler
    // sees the remaining presses and releases.
    while (TakeDialogEvent(event))
    {
        // Auto-repeats are kept from the handler but still reach Key below, so a held arrow key
        // goes on moving the selection.
        if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.windowID == id && event.key.repeat == 0)
            window->HandOn(false, VirtualKeyFromScancode(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
        if ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) && event.button.windowID == id)
            window->HandOn(true, event.button.button == SDL_BUTTON_LEFT ? 0 : event.button.button == SDL_BUTTON_RIGHT ? 1 : event.button.button - 1,
                           event.type == SDL_MOUSEBUTTONDOWN);
        // The first action wins, and later ones in the same pass are dropped. Check box, radio and
        // arrow key changes leave the type at kNone, so they do not end the search.
        if (result.type != DialogEvent::kNone)
            continue;
        switch (event.type)
        {
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT)
                result = window->Click(event.button.x, event.button.y);
            break;
        case SDL_KEYDOWN:
            if (event.key.windowID == id)
                result = window->Key(event.key.keysym.sym);
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID == id && event.window.event == SDL_WINDOWEVENT_CLOSE)
                result.type = DialogEvent::kClosed;
            break;
        // A request to quit the whole program names no window, so it closes the dialog without an
        // id check.
        case SDL_QUIT:
            result.type = DialogEvent::kClosed;
            break;
        default:
            break;
        }
    }
    // Drawn after the events, so a click shows in the same pass. What the caller changes in
    // response shows on the next call.
    window->Draw();
    return result;
}
}
