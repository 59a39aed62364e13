// Bar items: the buttons and spaces of toolbars and navigation bars, and
// the navigation item that a screen shows in the navigation bar. Items are
// not views; their bar lays them out, draws them and takes their taps.
#pragma once

#include "UIImage.h"
#include "UIView.h"

class UIBarItem {
public:
    virtual ~UIBarItem() = default;
    bool enabled = true;
    std::string title;
    std::shared_ptr<UIImage> image;
    int tag = 0;
};

enum class UIBarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };
enum class UIBarButtonSystemItem { None = -1, Done = 0, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward };

class UIBarButtonItem : public UIBarItem {
public:
    using Action = std::function<void(UIBarButtonItem*)>;
    UIBarButtonItem() = default;
    UIBarButtonItem(const std::string& title, UIBarButtonItemStyle style, Action action = {})
        : style(style), action(std::move(action))
    {
        this->title = title;
    }
    static std::shared_ptr<UIBarButtonItem> system(UIBarButtonSystemItem item, Action action = {})
    {
        auto b = std::make_shared<UIBarButtonItem>();
        b->systemItem = item;
        b->action = std::move(action);
        static const char* titles[] = {"Done", "Cancel", "Edit", "Save", "+", "", ""};
        if (int(item) >= 0 && int(item) < 7)
            b->title = titles[int(item)];
        if (item == UIBarButtonSystemItem::Done)
            b->style = UIBarButtonItemStyle::Done;
        return b;
    }
    static std::shared_ptr<UIBarButtonItem> flexibleSpace() { return system(UIBarButtonSystemItem::FlexibleSpace); }
    static std::shared_ptr<UIBarButtonItem> fixedSpace(CGFloat width)
    {
        auto b = system(UIBarButtonSystemItem::FixedSpace);
        b->width = width;
        return b;
    }

    UIBarButtonItemStyle style = UIBarButtonItemStyle::Plain;
    UIBarButtonSystemItem systemItem = UIBarButtonSystemItem::None;
    CGFloat width = 0; // 0: as wide as the title or image needs
    Action action;
    std::shared_ptr<UIView> customView;

    bool isSpace() const
    {
        return systemItem == UIBarButtonSystemItem::FlexibleSpace || systemItem == UIBarButtonSystemItem::FixedSpace;
    }
    // Width the item takes in a bar (flexible spaces: 0, they share what is left).
    CGFloat naturalWidth() const;
};

class UINavigationItem {
public:
    explicit UINavigationItem(std::string title = "") : title(std::move(title)) {}
    std::string title;
    std::string prompt;
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem;
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem;
    std::shared_ptr<UIBarButtonItem> backBarButtonItem; // shown by the next item's back button
    std::shared_ptr<UIView> titleView;
    bool hidesBackButton = false;
};
