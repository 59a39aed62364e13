// The emitter: the compiler's last pass, which turns a checked syntax tree
// into virtual-machine code. One code body for the file's top-level
// statements, one per function and one pre-constructor per class.
//
// It trusts the checker's marks on the tree (types, `cast_to`, `emit_var`,
// resolved values and functions with their offsets) and reports an internal
// error where it meets a combination the checker should have refused.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ruru_oo.h"
#include "ruru_owned_slot.h"
#include "ruru_type.h"

struct Ruru_Env;
struct Ruru_Context;
struct Ruru_Frame;
struct Ruru_Local;
struct Ruru_Value;
struct Ruru_Instr;
class Ruru_Instr_Pool;
struct Ruru_Instr_Goto;
struct Ruru_Instr_Clear_Locals;
struct Ruru_VM_Code;
struct a_Program_;
struct a_Stmt_;
struct a_Func_Def_;
struct a_Class_Def_;

// The buffer of one code block under construction.
struct Ruru_Code {
    Ruru_Code();
    // Frees the frame, and whatever instructions and held objects were not
    // handed on to a VM code body (a block abandoned after a failure).
    ~Ruru_Code();
    Ruru_Code(const Ruru_Code&) = delete;
    Ruru_Code& operator=(const Ruru_Code&) = delete;

    std::string name;         // empty for top-level code
    t_RRUINT stack_depth = 0; // argument bytes a call copies, `this` included
    t_RRUINT need_this = 0;
    Ruru_Frame* frame;
    std::vector<Ruru_Instr*> code;
    // The unit's instruction pool bound when the buffer was made (counted),
    // or null; the instructions in `code` may come from it.
    Ruru_Instr_Pool* pool;
    // One past the last instruction in `code` that may leave a temporary
    // (0 for none): a statement's clean-up asks it instead of rescanning.
    t_RRUINT temps_made_until = 0;
    // Pending jumps; a null entry marks the start of a loop.
    std::vector<Ruru_Instr_Goto*> stack_cont;
    std::vector<Ruru_Instr_Goto*> stack_break;
    std::vector<Ruru_Instr_Goto*> stack_return;
    // Objects the block's instructions refer to (counted); they move to the
    // VM code with the instructions.
    std::vector<Ruru_Object*> held;
    // The object locals that own a count, per open scope (innermost last),
    // each with the index just after its declaration. A block's scope
    // releases them where it ends; a branch's or a loop's own scope has
    // none, unless its head declares (Ruru_Emitter::push_head_scope).
    struct Owned_Local {
        Ruru_Local* local;
        t_RRUINT from;
    };
    struct Owned_Scope {
        bool releases = false;
        // A head scope: the instruction that clears its slots where the
        // construct starts, the index just after it, and the slots set
        // aside there for the head's variables.
        Ruru_Instr_Clear_Locals* clear = nullptr;
        t_RRUINT start = 0;
        std::vector<std::pair<const Ruru_Value*, Ruru_Local*>> set_aside;
        std::vector<Owned_Local> locals;
    };
    std::vector<Owned_Scope> owned;
    // The depth of `owned` at each open loop (innermost last): the scopes
    // from there on are those a `break` or `continue` leaves.
    std::vector<size_t> loop_depths;
    // The live ranges of the released locals, moved to the VM code.
    std::vector<Ruru_Owned_Slot> owned_slots;
    // A file's top-level code: its outermost block's object locals are also
    // told to the shred as they are declared, for an early end. Its
    // functions and the shreds they run read its variables wherever the
    // code stands, also before a declaration has run: every variable keeps
    // a slot of its own, and the frames of its calls lie past all of them,
    // so that a variable not yet declared still holds the zero its shred
    // started with. Those frames' offsets are set once the code is whole.
    bool top_level = false;
    std::vector<std::function<void(t_RRUINT)>> at_frame_end;
    // The operand stack as the code emitted so far leaves it: the words
    // of values still pending at this point, and the most at any point.
    // Counted per expression (the values it leaves, Ruru_Emitter::left)
    // and per statement (which leaves none); the few words one operation
    // pushes for itself on the way are the margin `rr_operand_margin`.
    t_RRUINT operand_words = 0;
    t_RRUINT operand_peak = 0;
};

// Words one expression's own operation may push beyond the values it and
// its parts leave (a call's code and frame offset, a copied object, a
// branch's zero, a default result): never more than this at once, since
// an operation pushes them after its parts are done.
constexpr t_RRUINT rr_operand_margin = 16;

struct Ruru_Emitter : Ruru_VM_Object {
    ~Ruru_Emitter() override;

    void append(Ruru_Instr* instr);
    t_RRUINT next_index() const;
    void push_scope();
    // A loop's or an `if`'s own scope when its head (a condition, a for
    // loop's init and step, a repeat's count) declares object variables,
    // which may be skipped (`&&`, `||`) or run again on every pass. Their
    // slots are set aside (set_aside) before any of the construct's code,
    // so that no frame of a call it makes overlaps them, and cleared where
    // it starts; each declaration releases what its slot holds from the
    // pass before, and the object locals are released where the construct
    // ends and by the jumps that leave it, as a block's are. Opened before
    // the construct's first instruction and closed by pop_scope where
    // every way out of it meets.
    void push_head_scope();
    // Sets aside the slot of an object variable that the head declares.
    void set_aside(Ruru_Value* value, t_RRUINT bytes, t_RRUINT is_ref);
    // Closes the innermost scope (a head scope with its releases).
    void pop_scope();
    // A declaration here may find its slot holding the object of the pass
    // before: the innermost scope is a head scope.
    bool redeclares() const;
    // The slot of a declared local: the one its head set aside, else a new one.
    Ruru_Local* declare_local(Ruru_Value* value, t_RRUINT bytes, t_RRUINT is_ref);
    // A block: statements that run in order to its end unless a jump leaves
    // it, and whose names nothing after it can use. Its object locals are
    // released where control falls through its end, and by each break,
    // continue or return that leaves it (release_scopes_from). It takes no
    // frame scope of its own, so slot offsets are those of the enclosing
    // scope.
    void open_block();
    void close_block();
    // Releases the object locals declared so far in the open blocks from
    // scope depth `depth` inward, innermost first: before a jump that
    // leaves them.
    void release_scopes_from(size_t depth);
    // Marks a declared object local as owning its count, to be released by
    // the innermost scope if that is a block.
    void own(Ruru_Local* local);
    Ruru_Local* alloc_local(t_RRUINT bytes, const std::string& name, t_RRUINT is_ref);
    // Keeps an object alive for as long as the block being built.
    void hold(Ruru_Object* obj);
    // The operand stack now holds `words` pending words (Ruru_Code).
    void left(t_RRUINT words);
    // The value of a built-in duration of the global namespace.
    bool find_dur(const std::string& name, double* out) const;

    Ruru_Env* env = nullptr;
    Ruru_Code* code = nullptr;
    Ruru_Context* context = nullptr;
    std::vector<Ruru_Code*> stack; // suspended buffers, innermost last
    std::vector<Ruru_Local*> locals; // scratch: the last scope's locals
    t_RRUINT dump = 0;
};

Ruru_Emitter* emit_engine_init(Ruru_Env* env);
// The top-level code of the program in the environment's current context,
// also stored as that context's namespace pre-constructor; null on failure.
Ruru_VM_Code* emit_engine_emit_prog(Ruru_Emitter* emit, a_Program_* prog, te_HowMuch how_much = te_do_all);
// Moves a finished buffer's instructions into `out` (a new code body when
// null) and returns it; the caller adds the reference it keeps.
Ruru_VM_Code* emit_to_code(Ruru_Code* in, Ruru_VM_Code* out, t_RRUINT dump);

bool emit_engine_emit_stmt(Ruru_Emitter* emit, a_Stmt_* stmt, bool pop);
bool emit_engine_emit_func_def(Ruru_Emitter* emit, a_Func_Def_* func_def);
bool emit_engine_emit_class_def(Ruru_Emitter* emit, a_Class_Def_* class_def);
