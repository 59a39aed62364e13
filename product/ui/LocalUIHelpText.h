// The words of the help pages and the emoticon list.
#pragma once

#include <array>

// The three texts are set by position, so each page's strings must stay in this order; swapping
// title and heading would still compile. The pointers refer to string literals, which live as long
// as the program, so nothing has to free them.
struct LocalUIHelpPage {
    const char* title;   // the top bar's
    const char* heading; // over the text
    const char* body;
};

// Adjacent literals join with nothing added between them, so a piece that breaks in mid-sentence
// ends with its own space, and the blank line between paragraphs has to be written out. Being
// inline constexpr, the page can sit in a header that several sources include without a duplicate
// definition.
inline constexpr LocalUIHelpPage kHelpHowToPlay{
    "How to Play", "Playing the Slidehorn",
    "Slide a finger up and down the strip on the right side of the instrument to set the pitch: "
    "further down plays higher notes.\n\n"
    "Blow gently into the microphone to sound the horn, or switch Touch Mode on in the settings "
    "and the horn sounds while your finger is on the strip.\n\n"
    "Hold the upper valve on the left for an octave down and the lower valve for an octave up.\n\n"
    "With a mouse and keyboard: drag on the strip, hold A for the upper valve and Z for the lower one; "
    "T switches Touch Mode."};

inline constexpr LocalUIHelpPage kHelpPlayASong{
    "Play a Song", "Playing a Song",
    "Choose Play a Song on the start screen, then pick a song from the top rated, new or your own "
    "songs.\n\n"
    "Preview lets the song play itself while the petal follows the melody. Practice lets you play "
    "along: the markers around the instrument show each note before it comes.\n\n"
    "Practising a song for the first time can earn you a Petal Token."};

// The counts are plain prose: two other judges plus the reader make the three judges that
// kHelpPerforming names, so the two pages must change together.
inline constexpr LocalUIHelpPage kHelpJudging{
    "Judging", "Judging on the Arena",
    "Press Judge on the Arena to hear a live performance with two other judges somewhere in the "
    "world.\n\n"
    "While it plays, react with emoticons and short comments; the globe turns to each judge as "
    "they react.\n\n"
    "At the end give a score from 1 to 10 and a final comment. Finished judging sessions earn "
    "Petal Tokens."};

// No price is given here: the cost is read at run time through tokensToPerform, and a number in
// this text would go stale when that setting changed.
inline constexpr LocalUIHelpPage kHelpPerforming{
    "Performing", "Performing on the Arena",
    "Choose Perform on the Arena, pick a published song and press Perform! A short countdown starts "
    "the song; play along as well as you can.\n\n"
    "When the song ends, submit your performance: three judges hear it and score it while you "
    "watch on the globe.\n\n"
    "Performing costs Petal Tokens, which you earn by judging."};

inline constexpr LocalUIHelpPage kHelpObserving{
    "Observing", "Observing a Session",
    "Observe lets you watch a judging session that has already taken place: the performance plays "
    "again while the judges' emoticons and comments appear where they were given.\n\n"
    "Browse the new and top rated performances, pick one at random, or enter the number of a "
    "session.\n\n"
    "Give a heart to the performances you like."};

// The order of writing, publishing and then performing agrees with the unableToPerform alert,
// which says that an unpublished song cannot be performed.
inline constexpr LocalUIHelpPage kHelpComposing{
    "Composing", "Composing Songs",
    "The songs that come with the Petal Slidehorn were arranged by Tarvo; every other song was "
    "written by a player.\n\n"
    "Write your own melodies with the Petal Slidehorn Composer on the web, then publish them so "
    "that everyone can play them and perform them on the Arena.\n\n"
    "Your songs appear under Mine in the song browser."};

inline constexpr LocalUIHelpPage kHelpAbout{
    "About", "Petal Slidehorn",
    "A slide instrument for your pocket, made by Tarvo.\n\n"
    "The sound is made as you play by a small audio language engine inside the application; "
    "performances travel as compact records of your playing, so the judges hear exactly what "
    "you played.\n\n"
    "Thanks to every composer, performer and judge on the Arena.\n\n"
    "Questions and ideas are welcome through Report a Problem on the help menu."};

struct LocalUIEmoticonHelp {
    // File name with its extension, spelled out for each row since the names follow no single
    // pattern: Thumbs Up has a hyphen after emoticon where the others have an underscore, and some
    // mix upper and lower case.
    const char* image;
    const char* name;
    const char* meaning;
};

// The size must follow the rows: a thirteenth row does not compile, while taking one out without
// lowering the 12 leaves a last entry of three null pointers. The outer braces belong to the
// std::array, the inner ones to the array it holds.
inline constexpr std::array<LocalUIEmoticonHelp, 12> kHelpEmoticons{{
    {"hlp_emoticon_LoveIt-Rockin.png", "Love It", "The performance rocks."},
    {"hlp_emoticon_FeelingIt.png", "Feeling It", "You are moved."},
    {"hlp_emoticon_SurprisinglyGood.png", "Surprisingly Good", "Better than you expected."},
    {"hlp_emoticon-thumbsup.png", "Thumbs Up", "Good playing."},
    {"hlp_emoticon_laughing.png", "Laughing", "It made you laugh."},
    {"hlp_emoticon_thinking.png", "Thinking", "You are not sure yet."},
    {"hlp_emoticon_so-so.png", "So-so", "Neither good nor bad."},
    {"hlp_emoticon_confused.png", "Confused", "Where is the melody?"},
    {"hlp_emoticon_snooze.png", "Snooze", "A little dull."},
    {"hlp_emoticon_thumbsdown.png", "Thumbs Down", "Not good."},
    {"hlp_emoticon_stopit.png", "Stop It", "Please stop."},
    {"hlp_emoticon_turnitoff.png", "Turn It Off", "Really, turn it off."},
}};
