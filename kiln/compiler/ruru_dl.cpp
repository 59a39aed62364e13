// The query-record route: the records a library's query function fills,
// the library wrapper that runs it, and the conversion of recorded classes
// into class definitions that go through the scan passes and the checks.
#include "ruru_dl.h"

#include <dlfcn.h>

#include <cstdio>

#include "digiio_rtaudio.h"
#include "ruru_absyn.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_import_keep.h"
#include "ruru_scan.h"
#include "ruru_scan_walk.h"

// --- records ------------------------------------------------------------------------

Ruru_DL_Value::Ruru_DL_Value(const char* t, const char* n, t_RRUINT c, void* a)
    : name(n ? n : ""), type(t ? t : ""), is_const(c), static_addr(a)
{
}

// A std::string cannot be built from a null pointer, so a null type or name is stored as empty
// text.
Ruru_DL_Func::Ruru_DL_Func(const char* t, const char* n, void* a) : name(n ? n : ""), type(t ? t : ""), addr(a) {}

// The name keeps any brackets it came with; make_dll_arg_list counts them later.
void Ruru_DL_Func::add_arg(const char* t, const char* n) { args.emplace_back(t, n); }

// --- query operations ----------------------------------------------------------------

namespace {

// Guards the operations that need an open class. On false the caller returns with the record
// unchanged, but the query function is not stopped and may still report success.
bool require_class(Ruru_DL_Query* q, const char* op)
{
    if (q->curr_class) return true;
    EM_error2(0, "class import: %s invoked without begin_class...", op);
    return false;
}

// Returns a raw pointer that the callers hand straight to a unique_ptr in the current class.
Ruru_DL_Func* make_func(void* addr, const char* type, const char* name)
{
    return new Ruru_DL_Func(type, name, addr);
}

void rr_setname(Ruru_DL_Query* q, const char* name) { q->name = name ? name : ""; }

void rr_begin_class(Ruru_DL_Query* q, const char* name, const char* parent)
{
    // The outer class is saved even when it is null, so each end_class has one entry to take back.
    // Beginning A and then B inside it leaves the stack as null, A; the first end_class returns to
    // A, the second to top level.
    q->stack.push_back(q->curr_class);
    auto cls = std::make_unique<Ruru_DL_Class>();
    cls->name = name ? name : "";
    cls->parent = parent ? parent : "";
    // Taken before the move empties cls. The class itself stays at this address when the vector
    // that owns it grows.
    Ruru_DL_Class* made = cls.get();
    (q->curr_class ? q->curr_class->classes : q->classes).push_back(std::move(cls));
    q->curr_class = made;
    // Without this, an add_arg right after begin_class would reach a function of the outer class.
    q->curr_func = nullptr;
}

void rr_add_ctor(Ruru_DL_Query* q, f_ctor ctor)
{
    if (!require_class(q, "add_ctor")) return;
    q->curr_class->ctors.emplace_back(make_func(reinterpret_cast<void*>(ctor), "void", "[ctor]"));
    // Later add_arg calls append to this constructor until another operation changes curr_func.
    q->curr_func = q->curr_class->ctors.back().get();
}

void rr_add_dtor(Ruru_DL_Query* q, f_dtor dtor)
{
    if (!require_class(q, "add_dtor")) return;
    // The first destructor is kept and a second is refused; curr_func also stays as it was.
    if (q->curr_class->dtor) {
        EM_error2(0, "class import: multiple dtor added ...");
        return;
    }
    q->curr_class->dtor.reset(make_func(reinterpret_cast<void*>(dtor), "void", "[dtor]"));
    // A destructor takes no arguments, so an add_arg that follows is reported instead of being
    // attached to an earlier function.
    q->curr_func = nullptr;
}

void rr_add_mfun(Ruru_DL_Query* q, f_mfun mfun, const char* type, const char* name)
{
    if (!require_class(q, "add_mfun")) return;
    q->curr_class->mfuns.emplace_back(make_func(reinterpret_cast<void*>(mfun), type, name));
    q->curr_func = q->curr_class->mfuns.back().get();
}

void rr_add_sfun(Ruru_DL_Query* q, f_sfun sfun, const char* type, const char* name)
{
    if (!require_class(q, "add_sfun")) return;
    q->curr_class->sfuns.emplace_back(make_func(reinterpret_cast<void*>(sfun), type, name));
    q->curr_func = q->curr_class->sfuns.back().get();
}

void rr_add_mvar(Ruru_DL_Query* q, const char* type, const char* name, t_RRUINT is_const)
{
    if (!require_class(q, "add_mvar")) return;
    q->curr_class->mvars.emplace_back(type, name, is_const);
    q->curr_func = nullptr;
}

void rr_add_svar(Ruru_DL_Query* q, const char* type, const char* name, t_RRUINT is_const, void* addr)
{
    if (!require_class(q, "add_svar")) return;
    // Only the address is recorded; the variable's storage is neither read nor copied here.
    q->curr_class->svars.emplace_back(type, name, is_const, addr);
    q->curr_func = nullptr;
}

void rr_add_arg(Ruru_DL_Query* q, const char* type, const char* name)
{
    if (!require_class(q, "add_arg")) return;
    if (!q->curr_func) {
        EM_error2(0, "class import: add_arg can only follow 'ctor', 'mfun', 'sfun', 'arg'...");
        return;
    }
    q->curr_func->add_arg(type, name);
}

void rr_add_ugen_func(Ruru_DL_Query* q, f_tick tick, f_pmsg pmsg)
{
    if (!require_class(q, "add_ugen_func")) return;
    Ruru_DL_Class* c = q->curr_class;
    // Both checks come before either store, so a refused call changes nothing. The two callbacks
    // may arrive in separate calls: (tick, null) and then (null, pmsg) sets both, while a second
    // non-null tick is refused.
    if (c->ugen_tick && tick) {
        EM_error2(0, "class import: ugen_tick already defined...");
        return;
    }
    if (c->ugen_pmsg && pmsg) {
        EM_error2(0, "class import: ugen_pmsg already defined...");
        return;
    }
    if (tick) c->ugen_tick = tick;
    if (pmsg) c->ugen_pmsg = pmsg;
    q->curr_func = nullptr;
}

void rr_add_ugen_ctrl(Ruru_DL_Query* q, f_ctrl, f_cget, const char*, const char*)
{
    // Controls are accepted and not recorded.
    if (!require_class(q, "add_ugen_func")) return;
    q->curr_func = nullptr;
}

t_RRUINT rr_end_class(Ruru_DL_Query* q)
{
    if (!require_class(q, "end_class")) return 0;
    // An open class means begin_class pushed an entry, so the stack cannot be empty here.
    q->curr_class = q->stack.back();
    q->stack.pop_back();
    q->curr_func = nullptr;
    return 1;
}

} // namespace

// The sample rate and buffer size are read once, at construction. A later change in the audio
// layer is not seen, and clear leaves both values and the operations in place.
Ruru_DL_Query::Ruru_DL_Query()
    : setname(rr_setname),
      begin_class(rr_begin_class),
      add_ctor(rr_add_ctor),
      add_dtor(rr_add_dtor),
      add_mfun(rr_add_mfun),
      add_sfun(rr_add_sfun),
      add_mvar(rr_add_mvar),
      add_svar(rr_add_svar),
      add_arg(rr_add_arg),
      add_ugen_func(rr_add_ugen_func),
      add_ugen_ctrl(rr_add_ugen_ctrl),
      end_class(rr_end_class),
      srate(Digitalio::m_sampling_rate),
      bufsize(Digitalio::m_buffer_size)
{
}

Ruru_DL_Query::~Ruru_DL_Query() { clear(); }

void Ruru_DL_Query::clear()
{
    // The two pointers refer into the classes deleted below, so they are dropped first. Deleting a
    // top-level class also deletes the classes nested in it.
    curr_class = nullptr;
    curr_func = nullptr;
    stack.clear();
    classes.clear();
    name = "[noname]";
}

// --- the library wrapper ----------------------------------------------------------------

Ruru_DLL::Ruru_DLL(const char* xid) : m_id(xid ? xid : "") {}

Ruru_DLL::~Ruru_DLL()
{
    if (m_handle || m_query_func) unload();
    m_query.clear();
}

bool Ruru_DLL::load(f_rr_query query_func, bool lazy)
{
    m_query_func = query_func;
    m_done_query = false;
    m_func = "rr_query";
    // A lazy load succeeds without running anything; a failure then shows at the first query().
    return lazy || query() != nullptr;
}

void* Ruru_DLL::find_symbol(const std::string& symbol)
{
    if (!m_handle) {
        m_last_error = "cannot find addr from dynamic library - nothing open...";
        return nullptr;
    }
    // Clears any earlier error, so that the dlerror call below can only describe this lookup.
    dlerror();
    void* addr = dlsym(m_handle, symbol.c_str());
    if (!addr) {
        const char* why = dlerror();
        m_last_error = why ? why : "symbol not found";
    }
    return addr;
}

// Runs the query function at most once with success. A failed run is not marked as done, so the
// next call tries again.
const Ruru_DL_Query* Ruru_DLL::query()
{
    if (!m_handle && !m_query_func) {
        m_last_error = "dynamic link library not loaded for query...";
        return nullptr;
    }
    // Lets load, load_module and type_engine_add_dll each ask for the record without recording the
    // classes twice.
    if (m_done_query) return &m_query;
    if (!m_query_func) {
        void* found = find_symbol(m_func);
        // Some platforms put an underscore before C symbol names, so that spelling is tried
        // second.
        if (!found) found = find_symbol("_" + m_func);
        if (!found) {
            m_last_error = "no query function found in dll '" + m_filename + "'";
            return nullptr;
        }
        m_query_func = reinterpret_cast<f_rr_query>(found);
    }
    // A failed earlier run may have left part of its classes behind.
    m_query.clear();
    if (!m_query_func(&m_query)) {
        m_last_error = "unsuccessful query in dll '" + m_filename + "'";
        return nullptr;
    }
    m_done_query = true;
    return &m_query;
}

bool Ruru_DLL::unload()
{
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    } else if (m_query_func) {
        // With no handle and no function, query() fails from now on, even if a record was filled.
        // The record itself remains until the destructor clears it or a new load queries again.
        m_query_func = nullptr;
    } else {
        m_last_error = "cannot unload dynamic library - nothing open...";
        return false;
    }
    return true;
}

// --- recorded functions as definitions ---------------------------------------------------

namespace {

// Removes trailing "[]" pairs; returns how many there were.
t_RRUINT strip_dims(std::string& text)
{
    t_RRUINT depth = 0;
    // "x[][]" becomes "x" with a depth of 2. The length test keeps at least one character, so a
    // bare "[]" is left alone and counts as 0.
    while (text.size() >= 3 && text.compare(text.size() - 2, 2, "[]") == 0) {
        text.resize(text.size() - 2);
        depth++;
    }
    return depth;
}

a_Array_Sub dims_of(t_RRUINT depth)
{
    // A scalar gets no subscript node at all, so null here means "not an array" and is not a
    // failure.
    if (!depth) return nullptr;
    a_Array_Sub dims = new_array_sub(nullptr, 0);
    dims->depth = depth;
    return dims;
}

} // namespace

a_Arg_List_* make_dll_arg_list(Ruru_DL_Func* dl_fun)
{
    a_Arg_List list = nullptr;
    // Goes from last to first because each new node is put in front: arguments a, b, c are added
    // as c, b, a and the list reads a, b, c.
    for (size_t i = dl_fun->args.size(); i-- > 0;) {
        const Ruru_DL_Value& arg = dl_fun->args[i];
        t_RRUINT type_depth = 0;
        a_Id_List path = str2list(arg.type, type_depth);
        if (!path) {
            EM_error2(0, "...at argument '%i'...", static_cast<int>(i + 1));
            delete_arg_list(list);
            return nullptr;
        }
        std::string bare = arg.name;
        t_RRUINT name_depth = strip_dims(bare);
        // The brackets may stand on the type or on the name, not on both: "int[]" with "x" and
        // "int" with "x[]" each give depth 1, while "int[]" with "x[]" is refused.
        if (type_depth && name_depth) {
            EM_error2(0, "array subscript specified incorrectly for built-in module");
            delete_id_list(path);
            delete_arg_list(list);
            return nullptr;
        }
        a_Var_Decl var = new_var_decl(arg.name.c_str(), dims_of(type_depth ? type_depth : name_depth), 0);
        list = new_arg_list(new_type_decl(path, 0, 0), var, list, 0);
    }
    return list;
}

a_Func_Def_* make_dll_as_fun(Ruru_DL_Func* dl_fun, bool is_static)
{
    t_RRUINT depth = 0;
    a_Id_List path = str2list(dl_fun->type, depth);
    if (!path) {
        EM_error2(0, "...during function import '%s' (type)...", dl_fun->name.c_str());
        return nullptr;
    }
    a_Type_Decl ret = new_type_decl(path, 0, 0);
    if (depth) add_type_decl_array(ret, dims_of(depth), 0);
    a_Arg_List args = make_dll_arg_list(dl_fun);
    // A null list is also the normal result for a function without arguments, so only a non-empty
    // record makes it an error.
    if (!dl_fun->args.empty() && !args) {
        EM_error2(0, "...during function import '%s' (arg_list)...", dl_fun->name.c_str());
        delete_type_decl(ret);
        return nullptr;
    }
    a_Func_Def f = new_func_def(ae_key_func, is_static ? ae_key_static : ae_key_instance, ret, dl_fun->name.c_str(),
                                args, nullptr, 0);
    f->s_type = 1; // built-in
    // The definition has no body; the native callback is carried here instead.
    f->dl_func_ptr = dl_fun->addr;
    return f;
}

// --- recorded classes into the type system -------------------------------------------------

namespace {

// The class definition of one recorded class with its static variables,
// or null. Its functions are registered once the class is checked.
a_Class_Def make_class_def(const Ruru_DL_Class& cls, Ruru_Namespace* where)
{
    // str2list needs somewhere to write the array depth; the value is not used for class names.
    t_RRUINT depth = 0;
    a_Id_List name = str2list(cls.name, depth);
    if (!name) return nullptr;
    a_Id_List parent = str2list(cls.parent.empty() ? "Object" : cls.parent, depth);
    if (!parent) {
        delete_id_list(name);
        return nullptr;
    }

    // Static variables, one statement each, in the reverse of recording order.
    bool ok = true;
    a_Stmt_List stmts = nullptr;
    for (const Ruru_DL_Value& v : cls.svars) {
        a_Exp decl = rr_import_static_decl(v.type.c_str(), v.name.c_str(), v.static_addr);
        if (!decl) {
            // Only leaves the loop. The definition is still built below, so that the names and the
            // statements made so far hang from one tree.
            ok = false;
            break;
        }
        stmts = new_stmt_list(new_stmt_from_expression(decl, 0), stmts, 0);
    }

    a_Class_Body body = stmts ? new_class_body(new_section_stmt(stmts, 0), nullptr, 0) : nullptr;
    a_Class_Def def = new_class_def(ae_key_public, name, new_class_ext(parent, nullptr, 0), body, 0);
    // Frees the whole partial tree with a single call.
    if (!ok) {
        delete_class_def(def);
        return nullptr;
    }
    def->home = where;
    return def;
}

// Member functions first, then static ones, as recorded, inside the
// checked class: the same records, names and table slots as if they had
// been scanned with the class's body.
bool add_functions(Ruru_Env* env, const Ruru_DL_Class& cls, Ruru_Type* the_class)
{
    // A local object, so it ends on every return, including the early ones after a failed import.
    Ruru_Class_Frame frame(env, the_class);
    for (const auto& f : cls.mfuns)
        if (!rr_import_func(env, f.get(), false)) return false;
    for (const auto& f : cls.sfuns)
        if (!rr_import_func(env, f.get(), true)) return false;
    return true;
}

bool add_class(Ruru_Env* env, const Ruru_DL_Class& cls, Ruru_Namespace* where)
{
    a_Class_Def def = make_class_def(cls, where);
    if (!def) return false;
    // Kept before the passes run, because a pass that fails later may already have left types
    // pointing into this tree.
    rr_import_keep(def);
    // The order matters: each pass builds on the one before, and the first failure stops the
    // chain. def->type is read only after the scans and the check have succeeded.
    return type_engine_scan0_class_def(env, def) && type_engine_scan1_class_def(env, def) &&
           type_engine_scan2_class_def(env, def) && g_import_checks.class_def(env, def) &&
           add_functions(env, cls, def->type);
}

} // namespace

bool type_engine_add_dll(Ruru_Env* env, Ruru_DLL* dll, const std::string& nspc)
{
    t_RRUINT depth = 0;
    a_Id_List path = str2list(nspc.empty() ? "global" : nspc, depth);
    Ruru_Namespace* where = path ? type_engine_find_nspc(env, path) : nullptr;
    delete_id_list(path);

    // An unreadable or unknown namespace skips the query, so no class is added.
    const Ruru_DL_Query* query = where ? dll->query() : nullptr;
    bool ok = query != nullptr;
    // Stops at the first class that fails. Classes added before it are not removed here; undoing
    // them is left to the caller, as load_module_rows does with its rollback.
    if (ok)
        for (const auto& cls : query->classes)
            if (!(ok = add_class(env, *cls, where))) break;
    if (!ok) {
        // "[null]" covers both a missing namespace and a failed query. A library that never calls
        // setname shows as "[noname]", one that set an empty name as "[empty]".
        const char* record = !query ? "[null]" : query->name.empty() ? "[empty]" : query->name.c_str();
        EM_error2(0, "...(in object import '%s' in DLL '%s')", record, dll->name());
    }
    return ok;
}

namespace {

// A handful of libraries at most; the table never grows past it.
constexpr size_t k_max_engine_stops = 8;
// Filled from the front and never emptied, so the first null slot marks the end of the used part.
void (*g_engine_stops[k_max_engine_stops])() = {};

} // namespace

void rr_on_engine_shutdown(void (*stop)())
{
    for (auto& slot : g_engine_stops) {
        // Tested before the free-slot check, so a repeated function returns at its own slot. A
        // null function matches the first free slot and registers nothing.
        if (slot == stop) return;
        if (!slot) {
            slot = stop;
            return;
        }
    }
    // Reached when all eight slots hold other functions: a ninth is dropped with this message and
    // will not be run at shut-down.
    EM_printf("[ruru]: too many engine shut-down steps; one is not registered\n");
}

// Runs the functions in the order they were registered. The table is not cleared, so a second
// shut-down in the same process calls each of them again, and they must allow for that.
void rr_run_engine_shutdown()
{
    for (auto* stop : g_engine_stops)
        if (stop) stop();
}
