// The host's test screen, built from the screen-object model.
#include "test_screen.h"

#include "run_loop.h"

namespace {

// Lays out one fixed 320 by 480 window with samples of the widgets, so that their looks and states
// can be seen together. The constructor builds and adds everything; afterwards the screen serves
// the table its rows as data source and can show the alert at once or after a delay. The table,
// the alert and the delay timer all refer back to this object, and the destructor cuts those ties.
std::shared_ptr<UILabel> label(CGRect frame, const std::string& text, UIFont font, UIColor color = UIColor::whiteColor())
{
    auto l = std::make_shared<UILabel>(frame);
    l->text = text;
    l->font = font;
    l->textColor = color;
    return l;
}

} // namespace

TestScreen::TestScreen()
{
    window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
    window->backgroundColor = UIColor::clearColor();
    window->makeKeyAndVisible();
    // A backdrop that lets a little of the scene below show through.
    auto backdrop = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    backdrop->backgroundColor = UIColor::rgba(0.12, 0.16, 0.26, 0.9);
    // The backdrop covers the whole window but is only decoration, so it takes no touches. It is
    // added first so that the other views lie in front of it.
    backdrop->userInteractionEnabled = false;
    window->addSubview(backdrop);

    auto title = label(CGRectMake(0, 6, 320, 30), "Petal Slidehorn", UIFont::boldSystemFontOfSize(24));
    title->textAlignment = UITextAlignment::Center;
    title->shadowColor = UIColor::white(0, 0.6);
    title->shadowOffset = {0, 1};
    window->addSubview(title);

    window->addSubview(label(CGRectMake(10, 40, 100, 14), "Size 10 label", UIFont::systemFontOfSize(10)));
    window->addSubview(label(CGRectMake(10, 54, 140, 18), "Size 14 label", UIFont::systemFontOfSize(14),
                             UIColor::yellowColor()));
    window->addSubview(label(CGRectMake(10, 72, 160, 24), "Bold 18", UIFont::boldSystemFontOfSize(18),
                             UIColor::rgba(0.6, 0.9, 1.0)));
    auto shrink = label(CGRectMake(170, 40, 140, 22), "This text shrinks to fit", UIFont::systemFontOfSize(20));
    // Shows shrinking at work: the text starts at size 20 in a label 140 wide and may go down to
    // size 8.
    shrink->adjustsFontSizeToFitWidth = true;
    shrink->minimumFontSize = 8;
    shrink->textAlignment = UITextAlignment::Right;
    window->addSubview(shrink);
    auto twoLines = label(CGRectMake(170, 62, 140, 34), "Two lines of wrapped text here", UIFont::systemFontOfSize(12));
    twoLines->numberOfLines = 2;
    twoLines->lineBreakMode = UILineBreakMode::WordWrap;
    twoLines->textAlignment = UITextAlignment::Center;
    twoLines->backgroundColor = UIColor::white(1, 0.15);
    window->addSubview(twoLines);

    const char* names[] = {"Normal", "Pressed", "Disabled", "Selected"};
    for (int i = 0; i < 4; ++i) {
        // The buttons are 70 wide at steps of 76, so they start at 10, 86, 162 and 238, leave gaps
        // of 6 and end at 308, inside the 320 of the window.
        auto b = std::make_shared<UIButton>(CGRectMake(10 + i * 76, 102, 70, 32), UIButtonType::RoundedRect);
        b->setTitle(names[i], UIControlStateNormal);
        // Shown only in the selected state, so the fourth button reads "Chosen" and not
        // "Selected".
        b->setTitle("Chosen", UIControlStateSelected);
        b->font = UIFont::boldSystemFontOfSize(12);
        b->tag = 100 + i;
        buttons.push_back(b);
        window->addSubview(b);
    }
    // The indices follow the order of names above; the first button stays in its normal state.
    buttons[1]->setHighlighted(true);
    buttons[2]->setEnabled(false);
    buttons[3]->setSelected(true);

    // A UISwitch has a size of its own, so only the origin matters here.
    auto toggle = std::make_shared<UISwitch>(CGRectMake(10, 142, 0, 0));
    toggle->setOn(true);
    window->addSubview(toggle);
    auto segments = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Blow", "Touch"});
    segments->setFrame(CGRectMake(114, 142, 150, 29));
    segments->setSelectedSegmentIndex(1);
    window->addSubview(segments);

    field = std::make_shared<UITextField>(CGRectMake(10, 178, 200, 28));
    field->borderStyle = UITextBorderStyle::RoundedRect;
    field->placeholder = "Your handle";
    field->font = UIFont::systemFontOfSize(14);
    // Return ends the editing, as on the screens: the keyboard goes.
    field->addTarget(
        this, [](UIControl* edited) { edited->resignFirstResponder(); }, UIControlEventEditingDidEndOnExit);
    window->addSubview(field);

    turned = std::make_shared<UIView>(CGRectMake(0, 0, 80, 24));
    turned->backgroundColor = UIColor::rgba(0.9, 0.3, 0.3);
    // The quarter turn goes around the centre, so the 80 by 24 view ends up 24 wide and 80 high.
    // It covers x 275 to 299 and y 156 to 236, right of the text field and above the table at 244.
    turned->setCenter({287, 196});
    turned->setTransform(CGAffineTransform::rotation(M_PI / 2));
    auto turnedText = label(CGRectMake(0, 0, 80, 24), "Turned", UIFont::boldSystemFontOfSize(13));
    turnedText->textAlignment = UITextAlignment::Center;
    turned->addSubview(turnedText);
    window->addSubview(turned);

    table = std::make_shared<UITableView>(CGRectMake(10, 244, 300, 190));
    table->rowHeight = 38;
    // Set before reloadData, which asks the data source for the rows.
    table->dataSource = this;
    window->addSubview(table);
    table->reloadData();

    auto toolbar = std::make_shared<UIToolbar>(CGRectMake(0, 436, 320, 44));
    toolbar->barStyle = UIBarStyle::Black;
    auto back = std::make_shared<UIBarButtonItem>("Back", UIBarButtonItemStyle::Bordered);
    back->tag = 1100;
    back->enabled = false;
    auto next = std::make_shared<UIBarButtonItem>("Next", UIBarButtonItemStyle::Bordered);
    next->tag = 1101;
    auto done = UIBarButtonItem::system(UIBarButtonSystemItem::Done);
    done->tag = 200;
    // The flexible space takes up the free width, leaving Back at the left edge and pushing Done
    // and Next to the right, 10 apart.
    toolbar->setItems({back, UIBarButtonItem::flexibleSpace(), done, UIBarButtonItem::fixedSpace(10), next});
    window->addSubview(toolbar);

    // Only created here; showAlert puts it on screen.
    alert = std::make_shared<UIAlertView>("Network Error", "Unable to connect to Tarvo. Please check your network settings.",
                                          this, "Cancel", std::vector<std::string>{"Retry"});
}

// A pending timer would call showAlert on a destroyed object, so it is cancelled first; 0 means
// that none is pending. The alert and table are shared and may live on, so their pointers to this
// are cleared.
TestScreen::~TestScreen()
{
    if (m_alertTimer)
        RunLoop::main().invalidate(m_alertTimer);
    alert->delegate = nullptr;
    table->dataSource = nullptr;
}

// Reuses a cell when the table has one to spare and makes one otherwise. tableCellsMade counts
// only the new ones, which shows how well reuse works. Everything that depends on the row is set
// each time, because a reused cell still carries its former row.
std::shared_ptr<UITableViewCell> TestScreen::cellForRow(UITableView* t, NSIndexPath indexPath)
{
    auto cell = t->dequeueReusableCell("row");
    if (!cell) {
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Value1, "row");
        ++tableCellsMade;
    }
    static const char* songs[] = {"Amazing Grace", "Ode to Joy", "Greensleeves", "Scarborough Fair", "Danny Boy"};
    int row = indexPath.row;
    // The five songs repeat down the table: row 7 gives 7 % 5 = 2, "Greensleeves", with "8 plays"
    // and, being odd, a checkmark.
    cell->textLabel().text = songs[row % 5];
    cell->textLabel().font = UIFont::boldSystemFontOfSize(16);
    cell->detailTextLabel().text = std::to_string(row + 1) + " plays";
    cell->detailTextLabel().font = UIFont::systemFontOfSize(13);
    cell->accessoryType = row % 2 ? UITableViewCellAccessoryType::Checkmark
                                  : UITableViewCellAccessoryType::DisclosureIndicator;
    // Comes last because the layout depends on the texts, fonts and accessory set above.
    cell->layoutSubviews();
    return cell;
}

void TestScreen::showAlert()
{
    alert->show();
}

// Returns at once; the alert appears from the main run loop when the time is up.
void TestScreen::showAlertAfter(double seconds)
{
    m_alertTimer = RunLoop::main().afterDelay(seconds, [this] {
        // Cleared before the alert is shown, so the destructor does not try to cancel a timer that
        // has already fired.
        m_alertTimer = 0;
        showAlert();
    });
}
