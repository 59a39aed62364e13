// The help pages: loading, paging and the toolbar's items.
#include "TQImageSequenceController.h"

#include "TQMainToolbarViews.h"
#include "TQUIUtils.h"
#include "resources_dir.h"

// Shows numbered images one page at a time and turns toolbar taps into paging. Taps reach
// receiveMsg as tags because awakeFromNib makes the controller the toolbar's delegate; paging
// moves m_currentImageIndex, and updateHelpImageAndToolbar then brings the picture and the item
// states in line with it. An index with no page behind it, such as -1 before setImages, is allowed
// and shows as both paging items off.
TQImageSequenceController::TQImageSequenceController()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    root->backgroundColor = UIColor::blackColor();
    helpImageView = std::make_shared<UIImageView>(CGRectMake(0, 0, 320, 480));
    helpImageView->contentMode = UIViewContentMode::ScaleAspectFit;
    helpToolbar = makeHelpToolbar();
    root->addSubview(helpImageView);
    root->addSubview(helpToolbar);
    setView(root);
    awakeFromNib();
}

void TQImageSequenceController::awakeFromNib()
{
    if (helpToolbar)
        helpToolbar->msgDelegate = this;
    m_currentImageIndex = -1;
    m_images.clear();
}

void TQImageSequenceController::setImages(const std::string& base, const std::string& extension, int count)
{
    m_images.clear();
    m_currentImageIndex = -1;
    if (count < 1)
        return;
    for (int i = 0; i < count; ++i) {
        const std::string name = base + std::to_string(i) + extension;
        std::shared_ptr<UIImage> image;
        // A name containing a slash is not looked up. The null image is still stored, so page i
        // stays at index i.
        if (name.find('/') == std::string::npos)
            image = UIImage::imageWithContentsOfFile(resource_path(name));
        m_images.emplace_back(std::move(image));
    }
    m_currentImageIndex = 0;
    updateHelpImageAndToolbar();
}

void TQImageSequenceController::viewWillAppear(bool)
{
    if (helpToolbar) {
        // Outside landscape-right, location 1 gives the bar the half turn that cancels the one
        // makeHelpToolbar puts on its items, so it comes before the bar opens.
        helpToolbar->setUILocation(1);
        helpToolbar->receiveMsg(kTQMainToolbarExpand);
    }
    m_currentImageIndex = 0;
    updateHelpImageAndToolbar();
}

void TQImageSequenceController::previousImage()
{
    if (m_currentImageIndex > 0) {
        --m_currentImageIndex;
        updateHelpImageAndToolbar();
    }
}

void TQImageSequenceController::nextImage()
{
    // Tested before isOnLastImage, which is true for no pages at index -1 (0 == -1 + 1) and would
    // end the sequence.
    if (m_images.empty())
        return;
    if (isOnLastImage()) {
        finishImageSequence();
        return;
    }
    ++m_currentImageIndex;
    updateHelpImageAndToolbar();
}

void TQImageSequenceController::finishImageSequence()
{
    if (msgDelegate)
        msgDelegate->receiveMsg(kTQHelpFinished);
}

void TQImageSequenceController::receiveMsg(int msg)
{
    switch (msg) {
    case kTQHelpFinish:
        finishImageSequence();
        break;
    case kTQHelpPrevious:
        previousImage();
        break;
    case kTQHelpNext:
        nextImage();
        break;
    default:
        break;
    }
}

void TQImageSequenceController::updateHelpImageAndToolbar()
{
    if (helpToolbar)
        helpToolbar->isAnimated = false;
    bool shown = false;
    if (m_currentImageIndex >= 0 && size_t(m_currentImageIndex) < m_images.size()) {
        const auto& image = m_images[size_t(m_currentImageIndex)].object();
        if (helpImageView) {
            helpImageView->image = image;
            // An empty page still counts as shown: the view turns transparent, but message 301 is
            // sent and Next stays on.
            helpImageView->setAlpha(image ? 1 : 0);
        }
        shown = true;
        if (msgDelegate)
            msgDelegate->receiveMsg(kTQHelpImageShown);
    }
    updateUIBarItem(helpToolbar.get(), kTQHelpPrevious, shown && m_currentImageIndex > 0);
    // Next stays on for the last page, where it ends the sequence. With 3 pages, index 0 has only
    // Next and index 2 has both.
    updateUIBarItem(helpToolbar.get(), kTQHelpNext, shown);
}
