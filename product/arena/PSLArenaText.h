// Reading and writing the Arena's plain-text bodies: lines and tab-separated
// fields, numbers read the forgiving way the server's replies are read (a
// field that is not a number counts as 0), comments made safe to send, and
// the check on a judging-server address a reply names.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The pieces of `text` between occurrences of `separator`, left to right:
// "a\nb\n" gives "a", "b" and "" ; the empty text gives one empty piece.
std::vector<std::string> arenaSplit(const std::string& text, const std::string& separator);

// The paragraphs of an observe reply, separated by empty lines. A judge's
// events end with their last line's line feed, so in a run of line feeds of
// odd length the first one ends the paragraph before and the others
// separate, two by two: "h\n\ne\n\n\nf\n" gives "h", "e\n" and "f\n". A
// reply whose paragraphs do not end so (even runs) splits as at "\n\n".
std::vector<std::string> arenaParagraphs(const std::string& text);

// Piece `index` (from 0), or the empty text past the end.
const std::string& arenaField(const std::vector<std::string>& fields, size_t index);

// The leading decimal integer after optional blanks and a sign, clamped to
// the int range; 0 when there is none.
int arenaIntValue(const std::string& text);
// The leading decimal number (digits, point, exponent); 0 when there is none
// or when it gives no finite float ("1e39").
float arenaFloatValue(const std::string& text);
std::string arenaUpperCase(std::string text);

// A typed comment as it may travel: carriage returns, line feeds and tabs
// become spaces, so a comment never adds lines or fields to a body or to the
// replies other players read.
std::string arenaCleanComment(std::string comment);

// The judging-server base address a 404 start reply names, when that line is
// an absolute http or https address (scheme, host, optional port and path,
// nothing else); without its trailing slashes. None for anything else.
std::optional<std::string> arenaJudgingServerAddress(const std::string& line);
