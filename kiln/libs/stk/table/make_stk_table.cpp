// Writes the engine's registration table of the module "stk" from the
// toolkit library's own record: every class's steps in registration order,
// with which of its callbacks exist, so the engine registers the classes
// without opening the library (and the toolkit's libraries with it).
//   make_stk_table LIBRARY OUTPUT
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <typeinfo>

#include "ruru_oo.h"
#include "ruru_stk_record.h"

// Keeps the object class's type information in this tool (see main).
const std::type_info* volatile g_object_type = &typeid(Ruru_Object);

namespace {

std::string quoted(const char* s)
{
    std::string out = "\"";
    for (const char* p = s; *p; ++p) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

std::string count(t_RRUINT n) { return n == RR_AS_PARENT ? "RR_AS_PARENT" : std::to_string(n); }

class Table_Writer : public Stk_Sink {
public:
    void ugen(const char* name, const char* parent, f_ctor ctor, f_dtor dtor, f_tick tick, f_pmsg pmsg, t_RRUINT ins,
              t_RRUINT outs) override
    {
        m_steps << "    {Stk_Step::k_ugen, " << quoted(name) << ", " << quoted(parent) << ", " << (ctor != nullptr)
                << ", " << (dtor != nullptr) << ", " << (tick != nullptr) << ", " << (pmsg != nullptr) << ", "
                << count(ins) << ", " << count(outs) << ", 0, 0},\n";
    }
    void state(const char* prefix, t_RRUINT*) override
    {
        m_steps << "    {Stk_Step::k_state, " << quoted(prefix) << ", \"\", 0, 0, 0, 0, 0, 0, 0, 0},\n";
    }
    void mfun(const char* type, const char* name, f_mfun,
              std::initializer_list<std::pair<const char*, const char*>> args) override
    {
        m_steps << "    {Stk_Step::k_mfun, " << quoted(type) << ", " << quoted(name) << ", 0, 0, 0, 0, 0, 0, "
                << m_arg_count << ", " << args.size() << "},\n";
        for (const auto& [arg_type, arg_name] : args) {
            m_args << "    {" << quoted(arg_type) << ", " << quoted(arg_name) << "},\n";
            ++m_arg_count;
        }
    }
    void end() override { m_steps << "    {Stk_Step::k_end, \"\", \"\", 0, 0, 0, 0, 0, 0, 0, 0},\n"; }

    std::string text() const
    {
        return "// Made at build time by make_stk_table from the toolkit library's record.\n"
               "#pragma once\n\n#include \"ugen_stk_step.h\"\n\n"
               "inline constexpr Stk_Step k_stk_steps[] = {\n" +
               m_steps.str() + "};\n\ninline constexpr Stk_Arg k_stk_args[] = {\n" + m_args.str() +
               "    {\"\", \"\"},\n};\n";
    }

private:
    std::ostringstream m_steps;
    std::ostringstream m_args;
    size_t m_arg_count = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_stk_table LIBRARY OUTPUT\n");
        return 2;
    }
    // The library's data refer to the object class's type information (kept
    // below, and exported); its calls into the engine are bound lazily, and
    // the record makes none.
    void* lib = dlopen(argv[1], RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "make_stk_table: %s\n", dlerror());
        return 1;
    }
    auto record = reinterpret_cast<f_rr_stk_record>(dlsym(lib, RR_STK_RECORD));
    Table_Writer writer;
    if (!record || !record(&writer)) {
        std::fprintf(stderr, "make_stk_table: %s does not tell its classes\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::trunc);
    out << writer.text();
    return out ? 0 : 1;
}
