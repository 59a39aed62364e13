// Splits a shell line into words: white space separates them, a single- or
// double-quoted stretch keeps white space inside one word.
#include "ruru_shell.h"

namespace {

// The C library's space class, without depending on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace

void tokenize_string(std::string text, std::vector<std::string>& words)
{
    std::string word;
    bool in_word = false; // a word has begun, possibly with an empty quoted stretch
    char quote = 0;       // the quote of the open stretch, 0 outside quotes
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quote) {
            if (c != quote) {
                word += c;
            } else if (i > 0 && text[i - 1] == '\\') {
                // An escaped quote: the backslash goes, the quote stays.
                word.back() = c;
            } else {
                quote = 0;
            }
        } else if (is_space(c)) {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    // A word whose quote never closes is dropped; an empty one at the end
    // makes no word.
    if (!quote && !word.empty()) words.push_back(word);
}
