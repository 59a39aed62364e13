// Module "stk": registration of the toolkit's classes in the module's order,
// and the module's sample rate.
#include "ugen_stk.h"

#include "ruru_env.h"
#include "ugen_stk_common.h"
#include "ugen_stk_import.h"

t_RRUINT stk_query(Ruru_DL_Query* query)
{
    query->setname(query, "STK");
    Ruru_Env* env = Ruru_Env::instance();
    if (query->srate > 0) rr_stk::g_srate = static_cast<float>(query->srate);
    rr_stk::g_little_endian = 1;

    // The registration order of the module; the instruments come first once
    // they are bound.
    bool (*const k_imports[])(Ruru_Env*) = {
        import_stk_envelope, import_stk_adsr, import_stk_wvin, import_stk_waveloop, import_stk_wvout,
    };
    for (auto import : k_imports)
        if (!import(env)) return 0;
    return 1;
}
