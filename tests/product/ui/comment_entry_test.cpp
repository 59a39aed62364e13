// The judge's comment entry: its 49-character limit for typing and pasting,
// the keyboard that opens on an empty field, and the hand-over of the
// finished text.
#include "PSLCommentController.h"
#include "UIApplication.h"
#include "UIKeyboard.h"
#include "png_compare.h"
#include "ui_cells_fixture.h"

#include <numbers>

namespace {

class RecordingDelegate : public PSLCommentControllerDelegate {
public:
    // Building a std::string copies the text, so the record does not depend on the pointer staying
    // valid after the call.
    void playerCommentUpdate(const char* utf8) override { comments.emplace_back(utf8); }
    void hideCommentKeyboard() override { ++hides; }
    std::vector<std::string> comments;
    // Counted rather than flagged, so that a test can tell one request to hide the keyboard from
    // two.
    int hides = 0;
};

class CommentEntry : public UICellsTest {
protected:
    CommentEntry()
    {
        entry = PSLCommentController::make(delegate);
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::rgba(0.05, 0.10, 0.25);
        window->makeKeyAndVisible();
        window->addSubview(entry->view());
    }
    ~CommentEntry() override
    {
        // The keyboard is shared between tests, so a field still being edited has to let go of it
        // here. The destructor body runs before the members are destroyed, so the controller and
        // the delegate are still there for any calls this sets off.
        if (entry->comment->isFirstResponder())
            entry->comment->resignFirstResponder();
    }
    UITextField& field() { return *entry->comment; }

    // Declared before the controller that reports to it: members are destroyed in reverse order,
    // so the delegate goes last.
    RecordingDelegate delegate;
    std::shared_ptr<PSLCommentController> entry;
    std::shared_ptr<UIWindow> window;
};

TEST_F(CommentEntry, StandsTurnedOnTheMiddleOfTheScreen)
{
    const auto& view = entry->view();
    // The middle of the 320 by 480 window is (160, 240). The centre is checked rather than the
    // frame, because the view is also turned a quarter.
    EXPECT_EQ(view->center().x, 160);
    EXPECT_EQ(view->center().y, 240);
    EXPECT_EQ(view->transform(), CGAffineTransform::rotation(std::numbers::pi / 2));
    EXPECT_EQ(field().font, UIFont::fontWithName("Helvetica-Bold", 14));
    EXPECT_TRUE(field().font.bold);
}

TEST_F(CommentEntry, TypingStopsAfterFortyNineCharacters)
{
    entry->showKeyboard();
    ASSERT_TRUE(UIKeyboard::shared().isVisible());
    // Filling up to 48 first puts the limit between two single keystrokes, the "b" that makes 49
    // and the "c" that would make 50.
    UIKeyboard::shared().typeText(std::string(48, 'a'));
    UIKeyboard::shared().typeText("b");
    EXPECT_EQ(field().text(), std::string(48, 'a') + "b") << "the 49th is accepted";
    UIKeyboard::shared().typeText("c");
    EXPECT_EQ(utf8Length(field().text()), 49u) << "the 50th is refused";
    UIKeyboard::shared().backspace();
    // The backspace leaves 48 characters, so the first of these two fits as the 49th and the
    // second is refused. Counted in bytes, even the first would come to 50 and be turned away.
    UIKeyboard::shared().typeText("\xC3\xA9\xC3\xA9"); // two-byte characters count once each
    EXPECT_EQ(field().text(), std::string(48, 'a') + "\xC3\xA9");
}

// Pastes are held to the same limit wherever they land: a longer one puts
// in as much of its start as the limit leaves room for. Deletions are never
// refused.
TEST_F(CommentEntry, PastesAtAnyPositionKeepTheLimit)
{
    // A change is accepted when length - range.length + pasted is at most 49. Replacing 10 of 45
    // characters with 14 gives 49 and passes; with 15 it gives 50 and is refused.
    struct Case {
        size_t length;
        NSRange range;
        size_t pasted;
        bool accepted;
    } cases[] = {
        {0, {0, 0}, 49, true},   {0, {0, 0}, 50, false}, {40, {0, 0}, 9, true},  {40, {0, 0}, 10, false},
        {40, {20, 0}, 10, false}, {45, {5, 10}, 14, true}, {45, {5, 10}, 15, false}, {49, {10, 5}, 0, true},
        {49, {48, 1}, 0, true},   {49, {49, 0}, 1, false},
    };
    for (const Case& c : cases) {
        field().setText(std::string(c.length, 'x'));
        // The method is asked directly, without the keyboard. False does not mean that nothing
        // happened: the controller has then put in the part that fits itself, so the field must
        // hold exactly 49 characters.
        EXPECT_EQ(entry->textFieldShouldChangeCharacters(&field(), c.range, std::string(c.pasted, 'p')), c.accepted)
            << c.length << " at " << c.range.location << "+" << c.range.length << " with " << c.pasted;
        if (!c.accepted) {
            EXPECT_EQ(utf8Length(field().text()), 49u)
                << c.length << " at " << c.range.location << "+" << c.range.length << " with " << c.pasted;
        }
    }
    field().setText(std::string(20, 'x') + std::string(20, 'y'));
    // Taking 5 of the 40 characters away leaves 35, so there is room for 14: the ten digits and
    // four of the five two-byte characters. The cut goes by characters, so none is split in half.
    EXPECT_FALSE(entry->textFieldShouldChangeCharacters(&field(), {20, 5},
                                                        "0123456789\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(field().text(),
              std::string(20, 'x') + "0123456789\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(15, 'y'))
        << "fourteen fit where five went";
    field().setText(std::string(20, 'x') + std::string(20, 'y'));
    // With nothing selected the 40 characters stay and leave room for 9, so the last digit is
    // dropped and the text after the insertion point is kept whole.
    EXPECT_FALSE(entry->textFieldShouldChangeCharacters(&field(), {20, 0}, "0123456789"));
    EXPECT_EQ(field().text(), std::string(20, 'x') + "012345678" + std::string(20, 'y'));

    // Opening the keyboard empties the field, which the paste needs: the text left from the check
    // above already fills all 49 places.
    entry->showKeyboard();
    UIKeyboard::shared().paste(std::string(60, 'W'));
    EXPECT_EQ(field().text(), std::string(49, 'W'));
    UIKeyboard::shared().paste("more");
    EXPECT_EQ(field().text(), std::string(49, 'W'));
}

// Each comment is typed afresh: the entry opens empty, the final comment's
// too, whatever the last one was.
TEST_F(CommentEntry, EveryEntryOpensEmpty)
{
    // The second round is the real check, since the field would still hold "hello there" if
    // opening did not clear it.
    for (const char* typed : {"hello there", "fine"}) {
        entry->showKeyboard();
        EXPECT_EQ(field().text(), "") << typed;
        UIKeyboard::shared().typeText(typed);
        entry->textFieldShouldReturn(&field());
    }
    EXPECT_EQ(delegate.comments, (std::vector<std::string>{"hello there", "fine"}));
}

TEST_F(CommentEntry, ReturnHandsTheTextToTheGlobeAndHidesTheKeyboard)
{
    entry->showKeyboard();
    UIKeyboard::shared().typeText("Bravo! \xE2\x99\xAA");
    // Nothing is reported while typing; the delegate hears of the text when return is pressed.
    EXPECT_TRUE(delegate.comments.empty());
    EXPECT_FALSE(entry->textFieldShouldReturn(&field())) << "return is answered NO";
    EXPECT_FALSE(UIKeyboard::shared().isVisible());
    ASSERT_EQ(delegate.comments.size(), 1u);
    EXPECT_EQ(delegate.comments[0], "Bravo! \xE2\x99\xAA");
    EXPECT_EQ(delegate.hides, 1);

    // A field that is not the controller's own gets plain yes answers, even for 80 characters, and
    // the end of its editing hands over no comment, so the count stays at 1.
    UITextField other;
    EXPECT_TRUE(entry->textFieldShouldReturn(&other));
    EXPECT_TRUE(entry->textFieldShouldChangeCharacters(&other, {0, 0}, std::string(80, 'o')));
    entry->textFieldDidEndEditing(&other);
    EXPECT_EQ(delegate.comments.size(), 1u);
}

// Comments are typed on the Arena's view, where the screen is turned a
// quarter: the keyboard lies along the turned screen's bottom, below the field.
TEST_F(CommentEntry, PictureWithTheKeyboardMatchesItsGolden)
{
    entry->showKeyboard();
    UIKeyboard::shared().typeText("What a glide on the last note!");
    ASSERT_TRUE(UIKeyboard::shared().isVisible());
    // The orientation belongs to the shared application object, so it is turned just for the
    // drawing and set back before the comparison, leaving later tests upright.
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationLandscapeRight;
    const auto picture = draw(*window, 320, 480);
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
    EXPECT_TRUE(matchesGolden(golden("comment_entry.png"), 320, 480, picture));
}

} // namespace
