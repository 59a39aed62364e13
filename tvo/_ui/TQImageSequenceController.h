// The help pages: a sequence of images from the application's resources,
// paged with the previous and next items of a help toolbar. Next on the
// last page, or the toolbar's done item, tells the message delegate 300.
#pragma once

#include "MessageHandlerDelegate.h"
#include "TQMainToolbar.h"
#include "TQObjectHolder.h"
#include "UIImageView.h"
#include "UIViewController.h"

enum TQImageSequenceMsg { kTQHelpFinished = 300, kTQHelpImageShown = 301 };

class TQImageSequenceController : public UIViewController, public MessageHandlerDelegate {
public:
    // Builds the screen (a full-screen image under the help toolbar) as its
    // interface file describes.
    TQImageSequenceController();
    const char* className() const override { return "TQImageSequenceController"; }

    std::shared_ptr<TQMainToolbar> helpToolbar;
    std::shared_ptr<UIImageView> helpImageView;
    MessageHandlerDelegate* msgDelegate = nullptr; // not owned

    void awakeFromNib();
    // Loads "<base><i><extension>" for i from 0 to count - 1; a missing file
    // keeps its place as an empty page.
    void setImages(const std::string& base, const std::string& extension, int count);
    void viewWillAppear(bool animated) override;

    void previousImage();
    void nextImage();
    void finishImageSequence();
    void receiveMsg(int msg) override;
    bool isOnLastImage() const { return int(m_images.size()) == m_currentImageIndex + 1; }
    void updateHelpImageAndToolbar();

    int currentImageIndex() const { return m_currentImageIndex; }
    size_t imageCount() const { return m_images.size(); }

private:
    std::vector<TQObjectHolder<UIImage>> m_images;
    int m_currentImageIndex = -1;
};
