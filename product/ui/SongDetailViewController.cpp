// The song detail screen: its labels, the favourite checkbox and the
// actions it forwards.
#include "SongDetailViewController.h"

#include "PSLScreenColors.h"
#include "PSLTableViewCell.h"
#include "PSLUIUtilities.h"
#include "UIImage.h"

namespace {

// Builds the song screen in code, fills it from one SongMetaData and hands button taps to
// songDetailDelegate. setSongMetaData stores the song and calls loadData, which loads the view if
// needed; viewDidLoad then blanks the labels and fills them if a song is already there. The
// favourite state is not stored with the song here but asked of the delegate, so the delegate
// should be set before the song for the checkbox to be filled.
std::shared_ptr<UILabel> makeCaption(CGFloat y, const std::string& text)
{
    auto label = makeWhiteCellLabel(CGRectMake(20, y, 140, 24), UIFont::boldSystemFontOfSize(16));
    label->text = text;
    return label;
}

// The detail rows' button: the disclosure images, normal and pressed.
std::shared_ptr<UIButton> makeDetailButton(CGRect frame)
{
    auto button = std::make_shared<UIButton>(frame, UIButtonType::Custom);
    button->setImage(UIImage::imageNamed("disclosure.png"), UIControlStateNormal);
    button->setImage(UIImage::imageNamed("disclosure_highlighted.png"), UIControlStateHighlighted);
    return button;
}

std::shared_ptr<UIButton> makeTextButton(CGRect frame, const std::string& title)
{
    auto button = std::make_shared<UIButton>(frame, UIButtonType::RoundedRect);
    button->setTitle(title, UIControlStateNormal);
    return button;
}

} // namespace

SongDetailViewController::~SongDetailViewController() = default;

// The button targets capture this and call methods that check the delegate at the tap, so a
// delegate set after loading still receives them.
void SongDetailViewController::loadView()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 460));
    root->backgroundColor = kScreenBackground;

    homeButton = makeTextButton(CGRectMake(10, 8, 70, 30), "Home");
    homeButton->addTarget(this, [this](UIControl* sender) { home(sender); }, UIControlEventTouchUpInside);
    root->addSubview(homeButton);

    songNameLabel = makeWhiteCellLabel(CGRectMake(20, 52, 280, 32), UIFont::boldSystemFontOfSize(17));
    root->addSubview(songNameLabel);
    songComposerLabel = makeWhiteCellLabel(CGRectMake(20, 90, 240, 26), UIFont::systemFontOfSize(17));
    root->addSubview(songComposerLabel);
    // The 30-point detail buttons sit on the middle of their row's text. Here 88 + 15 and 90 + 13
    // both give 103; in the genre row 133 + 15 and 136 + 12 both give 148. Moving a label means
    // moving its button too.
    songComposerDetailButton = makeDetailButton(CGRectMake(270, 88, 30, 30));
    songComposerDetailButton->addTarget(this, [this](UIControl* s) { composerDetail(s); }, UIControlEventTouchUpInside);
    root->addSubview(songComposerDetailButton);

    root->addSubview(makeCaption(136, "Genre"));
    songGenreLabel = makeWhiteCellLabel(CGRectMake(160, 136, 100, 24), UIFont::systemFontOfSize(16));
    root->addSubview(songGenreLabel);
    songGenreDetailButton = makeDetailButton(CGRectMake(270, 133, 30, 30));
    songGenreDetailButton->addTarget(this, [this](UIControl* s) { genreDetail(s); }, UIControlEventTouchUpInside);
    root->addSubview(songGenreDetailButton);

    root->addSubview(makeCaption(176, "Performances"));
    songPerformancesLabel = makeWhiteCellLabel(CGRectMake(160, 176, 100, 24), UIFont::systemFontOfSize(16));
    root->addSubview(songPerformancesLabel);
    songPerformancesDetailButton = makeDetailButton(CGRectMake(270, 173, 30, 30));
    songPerformancesDetailButton->addTarget(this, [this](UIControl* s) { performancesDetail(s); },
                                            UIControlEventTouchUpInside);
    root->addSubview(songPerformancesDetailButton);

    root->addSubview(makeCaption(224, "Favorite"));
    favoriteButton = std::make_shared<PSLCheckbox>(CGRectMake(154, 214, 44, 44));
    favoriteButton->setImage(UIImage::imageNamed("checkbox_unchecked.png"), UIControlStateNormal);
    favoriteButton->setImage(UIImage::imageNamed("checkbox_checked.png"), UIControlStateHighlighted);
    // Called by hand because this checkbox is made in code, and only after both images have been
    // set.
    favoriteButton->awakeFromNib();
    favoriteButton->addTarget(this, [this](UIControl* sender) { favorite(sender); }, UIControlEventTouchUpInside);
    root->addSubview(favoriteButton);

    chooseButton = makeTextButton(CGRectMake(60, 380, 200, 44), "Choose Song");
    chooseButton->addTarget(this, [this](UIControl* sender) { choose(sender); }, UIControlEventTouchUpInside);
    root->addSubview(chooseButton);
    setView(root);
}

// Replaces the fonts chosen in loadView with larger ones, 24 instead of 17 for the name and 20 for
// the composer, and lets long texts shrink to the label's width.
void SongDetailViewController::viewDidLoad()
{
    songNameLabel->text.clear();
    songNameLabel->font = UIFont::boldSystemFontOfSize(24);
    songNameLabel->adjustsFontSizeToFitWidth = true;
    songComposerLabel->text.clear();
    songComposerLabel->font = UIFont::systemFontOfSize(20);
    songComposerLabel->adjustsFontSizeToFitWidth = true;
    normalFavoriteButtonImage = favoriteButton->imageForState(UIControlStateNormal);
    // When setSongMetaData is what causes the view to load, the song is already stored and
    // loadData runs here inside the outer loadData. The outer call then writes the same values
    // again.
    if (m_songMetaData)
        loadData();
}

void SongDetailViewController::setSongMetaData(std::shared_ptr<SongMetaData> song)
{
    // Compares pointers, not contents. After changing the same song object in place, call loadData
    // to show the change.
    if (song == m_songMetaData)
        return;
    m_songMetaData = std::move(song);
    loadData();
}

void SongDetailViewController::loadData()
{
    // Returns before view(), so calling this without a song does not load the screen.
    if (!m_songMetaData)
        return;
    view(); // the labels exist from here on
    const SongMetaData& song = *m_songMetaData;
    songNameLabel->text = song.name.value_or("");
    songComposerLabel->text = PSLUIUtilities::composerTextPrefix() + song.creatorHandle.value_or("");
    songGenreLabel->text = song.genreName.value_or("");
    // Set on every load, so the button comes back when a song with a genre follows one without.
    songGenreDetailButton->setHidden(songGenreLabel->text.empty());
    songPerformancesLabel->text = "0";
    // Without a delegate the checkbox keeps the state it had.
    if (songDetailDelegate)
        favoriteButton->setChecked(songDetailDelegate->songDetailViewControllerIsFavorite(this, song));
}

void SongDetailViewController::home(UIControl* sender)
{
    if (songDetailDelegate)
        songDetailDelegate->songDetailViewControllerHome(this, sender);
}

void SongDetailViewController::choose(UIControl* sender)
{
    if (songDetailDelegate)
        songDetailDelegate->songDetailViewControllerChoose(this, sender);
}

// Tells the delegate first and then asks it for the result, so the checkbox shows what the
// delegate really holds, even if it declined the change. The order matters: asking first would
// show the old state.
void SongDetailViewController::favorite(UIControl* sender)
{
    if (!songDetailDelegate)
        return;
    songDetailDelegate->songDetailViewControllerFavorite(this, sender);
    if (m_songMetaData)
        favoriteButton->setChecked(songDetailDelegate->songDetailViewControllerIsFavorite(this, *m_songMetaData));
}
