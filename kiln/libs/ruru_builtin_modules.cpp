// The list of the engine's own library modules and the loader that loads
// them, with the application's rows, into a starting compiler.
#include "ruru_builtin_modules.h"

#include "ruru_otf.h"
#include "uana_extract.h"
#include "uana_xform.h"
#include "ugen_filter.h"
#include "ugen_osc.h"
#include "ugen_srate.h"
#include "ugen_stk.h"
#include "ugen_xxx.h"
#include "ulib_hid.h"
#include "ulib_machine.h"
#include "ulib_math.h"
#include "ulib_opsc.h"
#include "ulib_std.h"

namespace {

// The Machine class adds, removes and replaces shreds through the compiler
// and the on-the-fly receiver.
void machine_loaded(Ruru_Compiler* compiler) { machine_init(compiler, otf_process_msg); }

const std::vector<Ruru_Module_Row> k_modules = {
    {"module osc...", "osc", osc_query, false},
    {"module xxx...", "xxx", xxx_query, false},
    {"module filter...", "filter", filter_query, false},
    {"module STK...", "stk", stk_query, false},
    {"module xform...", "xform", xform_query, false},
    {"module extract...", "extract", extract_query, false},
    {"class 'machine'...", "Machine", machine_query, true, machine_loaded},
    {"class 'std'...", "Std", libstd_query, true},
    {"class 'math'...", "Math", libmath_query, true},
    {"class 'opsc'...", "opsc", opensoundcontrol_query, true},
    {"module srate...", "srate", srate_query, false},
};

std::vector<Ruru_Module_Row>& app_modules()
{
    static std::vector<Ruru_Module_Row> rows;
    return rows;
}

} // namespace

const std::vector<Ruru_Module_Row>& ruru_builtin_modules() { return k_modules; }

void ruru_set_app_modules(std::vector<Ruru_Module_Row> rows) { app_modules() = std::move(rows); }

const std::vector<Ruru_Module_Row>& ruru_app_modules() { return app_modules(); }

bool load_internal_modules(Ruru_Compiler* compiler)
{
    std::vector<Ruru_Module_Row> rows = k_modules;
    rows.insert(rows.end(), app_modules().begin(), app_modules().end());
    return load_module_rows(compiler, rows.data(), rows.size(), init_class_HID);
}
