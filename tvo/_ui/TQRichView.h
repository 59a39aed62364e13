// Panels that show downloaded rich content: an image, a title, a body and
// a link. The content is two files beside each other, "<path>.png" and
// "<path>.txt" (a property-list array of title, body and link), shown once
// the downloader has set their ready key in the user defaults.
#pragma once

#include "UIButton.h"
#include "UIImage.h"
#include "UILabel.h"
#include "UIView.h"

class TQRichView : public UIView {
public:
    using UIView::UIView;
    const char* className() const override { return "TQRichView"; }

    std::shared_ptr<UIImage> richViewImage;
    std::string richViewTitle;
    std::string richViewBody;
    std::string richViewUrl;
    std::string defaultUrl;

    // Reads the content when it is ready. A text file that is missing, not
    // a property-list array, shorter than three entries or holding anything
    // but strings in them is refused: logged, and the panel left unchanged.
    // True when content was loaded.
    bool loadRichContent(const std::string& path, const std::string& readyPrefKey);
    // Hook run after content was loaded.
    virtual void contentLoaded() {}
};

// The advertising panel of the info screen: the image is a button that
// opens the content's link (or the default address).
class TQInfoAddView : public TQRichView {
public:
    explicit TQInfoAddView(CGRect frame = {});
    const char* className() const override { return "TQInfoAddView"; }

    std::shared_ptr<UIButton> imageButton; // required
    std::shared_ptr<UILabel> viewTitle;
    std::shared_ptr<UILabel> viewBody;

    void contentLoaded() override;
    // The image button's action.
    void buttonPressed();
};
