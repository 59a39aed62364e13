// Widgets, screens and the application pass plain numeric messages along
// a chain of these (a toolbar button's tag, "hide the toolbar", "the help
// is finished").
#pragma once

class MessageHandlerDelegate {
public:
    virtual ~MessageHandlerDelegate() = default;
    virtual void receiveMsg(int msg) = 0;
};
