// The window's SDL events as input records: the left mouse button and the
// touch screen's fingers as fingers, the mouse wheel, keys by name, typed
// and pasted text, minimising and restoring, and the window's closing.
#pragma once

#include "input_record.h"

#include <functional>
#include <optional>

union SDL_Event;

// How the window shows the application's screen: pixels per point, and
// whether it is turned to landscape (see GLTarget::setTurned).
struct WindowView {
    double scale = 1;
    bool turned = false;
};

// The record an event makes; none for what the application does not take
// (a mouse moved with no button held, other buttons, unnamed keys, ...).
// Ctrl+V makes a paste record with the clipboard's text.
std::optional<InputRecord> inputRecordFor(const SDL_Event& event, const WindowView& view);
// Takes every event waiting and hands their records to `handle`, in order.
void pollInputRecords(const WindowView& view, const std::function<void(const InputRecord&)>& handle);
// Whether the window takes typed text (SDL's text input), which the
// application switches on while its keyboard shows.
void setTextInput(bool on);
