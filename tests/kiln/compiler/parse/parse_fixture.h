// Parses snippets and reports either the tree printout or the messages.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <optional>

#include "log_capture.h"
#include "ruru_absyn_dump.h"
#include "ruru_errmsg.h"
#include "ruru_parse.h"

// A short label for a snippet in test names: letters and digits kept,
// everything else (which test runners may treat as separators) as '_'.
inline std::string case_label(const std::string& source)
{
    std::string label;
    for (char c : source.substr(0, 32))
        label += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return label;
}

inline std::string& captured_messages() { return LogCapture::text(); }

class ParseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_.emplace();
    }

    void TearDown() override
    {
        drop_tree();
        reset_parse();
        log_.reset();
    }

    // Parses source text under the name "t.rr"; true on success.
    bool parse_text(const std::string& code, const char* name = "t.rr")
    {
        drop_tree();
        captured_messages().clear();
        bool ok;
        if (code.find('\0') == std::string::npos) {
            ok = ruru_parse(name, nullptr, code.c_str()) != 0;
        } else {
            // Text with NUL bytes can only arrive through a file.
            FILE* f = std::tmpfile();
            std::fwrite(code.data(), 1, code.size(), f);
            ok = ruru_parse(name, f, nullptr) != 0;
            std::fclose(f);
        }
        tree_ = g_program;
        g_program = nullptr;
        return ok;
    }

    // The tree printout, or "ERROR " followed by the first message line.
    std::string outcome(const std::string& code, bool lines = false)
    {
        if (parse_text(code))
            return absyn_dump(tree_, lines);
        return "ERROR " + first_message();
    }

    static std::string messages() { return captured_messages(); }

    static std::string first_message()
    {
        const std::string& all = captured_messages();
        return all.substr(0, all.find('\n'));
    }

    a_Program tree() const { return tree_; }

    // The expression of the first statement of the first section.
    a_Exp first_exp() const { return tree_->section->stmt_list->stmt->stmt_exp; }

private:
    void drop_tree()
    {
        delete_program(tree_);
        tree_ = nullptr;
    }

    a_Program tree_ = nullptr;
    std::optional<LogCapture> log_;
};
