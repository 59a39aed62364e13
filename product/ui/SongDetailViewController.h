// One song on its own screen: name, creator, genre, performances and a
// favourite checkbox. Its buttons report to the delegate, which decides.
#pragma once

#include "PSLCheckbox.h"
#include "SongMetaData.h"
#include "UILabel.h"
#include "UIViewController.h"

#include <memory>

// Pairs a screen holding one shared song with a delegate interface whose methods have default
// bodies, so a delegate overrides just those it needs. Setting a song leads to loadData, which
// brings the view into being before it writes to the labels. The delegate is also the source of
// the favourite state, which the screen asks for when loading and after a tap.
class SongDetailViewController;

class SongDetailViewControllerDelegate {
public:
    virtual ~SongDetailViewControllerDelegate() = default;
    virtual void songDetailViewControllerHome(SongDetailViewController*, UIControl* /*sender*/) {}
    virtual void songDetailViewControllerChoose(SongDetailViewController*, UIControl* /*sender*/) {}
    virtual void songDetailViewControllerFavorite(SongDetailViewController*, UIControl* /*sender*/) {}
    // With this default the checkbox goes back to unchecked after every load and tap.
    virtual bool songDetailViewControllerIsFavorite(SongDetailViewController*, const SongMetaData&) { return false; }
};

class SongDetailViewController : public UIViewController {
public:
    const char* className() const override { return "SongDetailViewController"; }
    ~SongDetailViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    const std::shared_ptr<SongMetaData>& songMetaData() const { return m_songMetaData; }
    // A different song is kept and shown.
    void setSongMetaData(std::shared_ptr<SongMetaData> song);
    void loadData();

    void home(UIControl* sender);
    void choose(UIControl* sender);
    void favorite(UIControl* sender);
    void composerDetail(UIControl*) {}
    void genreDetail(UIControl*) {}
    void performancesDetail(UIControl*) {}

    // A raw pointer that the destructor leaves alone; it must be reset if the delegate goes away
    // first.
    SongDetailViewControllerDelegate* songDetailDelegate = nullptr; // not owned

    // The labels and buttons are null until loadView has run.
    std::shared_ptr<UILabel> songNameLabel, songComposerLabel, songGenreLabel, songPerformancesLabel;
    std::shared_ptr<UIButton> songComposerDetailButton, songGenreDetailButton, songPerformancesDetailButton;
    std::shared_ptr<UIButton> homeButton, chooseButton;
    std::shared_ptr<PSLCheckbox> favoriteButton;
    std::shared_ptr<UIImage> normalFavoriteButtonImage;

private:
    std::shared_ptr<SongMetaData> m_songMetaData;
};
