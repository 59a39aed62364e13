// The language's debug print (<<< >>>) and the I/O instructions, which do
// nothing.
#include "ruru_instr_print.h"

#include <cassert>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "ruru_errmsg.h"
#include "ruru_string.h"
#include "ruru_type.h"
#include "ruru_vm.h"

namespace {

// Holds only the short operand texts of params(); printed lines are built in a std::string because
// they can be longer.
thread_local char t_text[256];

// The null literal's type is-a string too, but prints as a plain reference.
bool is_string_type(const Ruru_Type* t) { return t->xid != te_null && isa(t, t_string); }

// Appends printf-style text to a line, whole however long (a printed
// string can be of any length).
void append(std::string& line, const char* format, ...) RR_PRINTF(2, 3);
void append(std::string& line, const char* format, ...)
{
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses up `args`, so the writing pass needs a copy taken before it.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // Zero means there is nothing to add, and a negative length is a formatting error; the line
    // stays as it was in both cases.
    if (length > 0) {
        const size_t at = line.size();
        // One byte extra for the terminating zero that vsnprintf writes. The last resize cuts it
        // off again, or the next append would land behind a zero and the printed line would end
        // there.
        line.resize(at + static_cast<size_t>(length) + 1);
        std::vsnprintf(line.data() + at, static_cast<size_t>(length) + 1, format, again);
        line.resize(at + static_cast<size_t>(length));
    }
    va_end(again);
}

const Ruru_String* string_at(const t_RRBYTE* p) { return static_cast<const Ruru_String*>(rr_load_ptr(p)); }

// One value with its type, as a line of its own.
void print_one(Ruru_Type* type, const t_RRBYTE* value, Ruru_VM_Shred* shred)
{
    const char* name = type->c_name();
    std::string line;
    // The size doubles as the kind of stack value, so it selects how the bytes are read; the type
    // itself is consulted only where one size covers several types.
    switch (type->size) {
    case kind_WORD:
        if (is_string_type(type)) {
            const Ruru_String* s = string_at(value);
            // Printing never ends a program: a null string prints unquoted.
            if (s) append(line, "\"%s\" : (%s)\n", s->str.c_str(), name);
            else append(line, "null : (%s)\n", name);
        } else {
            // A whole word: an int is sign-extended, a reference prints as its value.
            append(line, "%" PRId64 " :(%s)\n", rr_load<int64_t>(value), name);
        }
        break;
    case kind_FLOAT:
        append(line, "%f :(%s)\n", rr_load_float(value), name);
        break;
    case kind_PAIR: {
        auto pair = rr_load<t_RRCOMPLEX>(value);
        if (type->xid == te_complex) append(line, "#(%.4f,%.4f) :(%s)\n", pair.re, pair.im, name);
        else if (type->xid == te_polar) append(line, "%%(%.4f,%.4f*pi) :(%s)\n", pair.re, pair.im / M_PI, name);
        else line = "[ruru]: internal error printing 16-byte primitive...\n";
        break;
    }
    case kind_VOID:
        append(line, "... :(%s)\n", name);
        break;
    default:
        // The negated string literal is false, so reaching this line fails the assertion and shows
        // the text.
        assert(!"print: size is 0, 4, 8 or 16");
    }
    // Goes through "%s" because the line may contain a user's string, whose percent signs must not
    // be read as a format.
    EM_printf("%s", line.c_str());
}

} // namespace

void Ruru_Instr_Hack::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    // The value lies just below the stack pointer. It is only read, not popped, so the printed
    // expression can still be used afterwards.
    print_one(m_type, shred->reg->sp - rr_kind_bytes(m_type->size), shred);
}

const char* Ruru_Instr_Hack::params() const
{
    std::snprintf(t_text, sizeof t_text, "(%s)", m_type->c_name());
    return t_text;
}

void Ruru_Instr_Gack::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    // A single value is printed with its type; several share one line without types.
    if (m_type_refs.size() == 1) {
        Ruru_Type* type = m_type_refs.front();
        print_one(type, shred->reg->sp - rr_kind_bytes(type->size), shred);
        return;
    }
    const t_RRBYTE* p = shred->reg->sp;
    // Steps down past all the values to reach the first one: an int and a float take two words, so
    // p starts 16 bytes below the top. The stack pointer itself doesn't move.
    for (Ruru_Type* type : m_type_refs) p -= rr_kind_bytes(type->size);

    std::string line;
    for (Ruru_Type* type : m_type_refs) {
        switch (type->size) {
        case kind_WORD:
            if (is_string_type(type)) {
                const Ruru_String* s = string_at(p);
                append(line, "%s ", s ? s->str.c_str() : "null");
            } else if (isa(type, t_object)) {
                // References appear in hexadecimal here, whereas the single-value form prints them
                // in decimal.
                append(line, "0x%" PRIx64 " ", rr_load<t_RRWORD>(p));
            } else {
                append(line, "%" PRId64 " ", rr_load<int64_t>(p));
            }
            break;
        case kind_FLOAT:
            append(line, "%f ", rr_load_float(p));
            break;
        case kind_PAIR: {
            auto pair = rr_load<t_RRCOMPLEX>(p);
            if (type->xid == te_complex) append(line, "#(%.4f,%.4f) ", pair.re, pair.im);
            else if (type->xid == te_polar) append(line, "%%(%.4f,%.4f*pi) ", pair.re, pair.im / M_PI);
            break;
        }
        case kind_VOID:
            line += "... ";
            break;
        default:
            assert(!"print: size is 0, 4, 8 or 16");
        }
        // Must advance by the same sizes as the walk down, so that each value is read at its own
        // place and p ends at the stack pointer.
        p += rr_kind_bytes(type->size);
    }
    line += "\n";
    EM_printf("%s", line.c_str());
}

void rr_event_wait_member(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred* shred)
{
    // An exception needs a shred to be raised on; without one, only the error line can be written.
    if (shred) rr_throw(shred, "UnsupportedOperation: (Event.wait: wait by ruruing the event to now)");
    else EM_error3("(Event): wait() is not callable; ruru the event to now instead");
}

void rr_io_abstract_member(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred* shred)
{
    // Written whether or not there is a shred, so the call leaves a trace even when nothing can be
    // thrown.
    EM_error3("(IO): internal error! inside an abstract function! help!");
    if (shred) rr_throw(shred, "UnsupportedOperation: (IO abstract function)");
}
