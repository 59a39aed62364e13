// The toolkit library's entry points: the module's classes told in their
// registration order, and the module's rate and toolkit settings.
#include "ruru_stk_record.h"
#include "ugen_stk_common.h"
#include "ugen_stk_import.h"
#include "ugen_stk_instrument.h"

extern "C" __attribute__((visibility("default"))) bool rr_stk_record(Stk_Sink* sink)
{
    // The registration order of the module.
    bool (*const k_imports[])(Stk_Sink*) = {
        import_stk_instrument, import_stk_bandedwg, import_stk_blowbotl, import_stk_blowhole, import_stk_bowed,
        import_stk_brass,      import_stk_clarinet, import_stk_flute,    import_stk_mandolin, import_stk_modalbar,
        import_stk_moog,       import_stk_saxofony, import_stk_shakers,  import_stk_sitar,    import_stk_stifkarp,
        import_stk_voicform,   import_stk_fm,       import_stk_fm_voices,
        import_stk_delay,    import_stk_delaya,   import_stk_delayl,   import_stk_echo,      import_stk_envelope,
        import_stk_adsr,     import_stk_filterstk, import_stk_onepole, import_stk_twopole,   import_stk_onezero,
        import_stk_twozero,  import_stk_polezero, import_stk_jcrev,    import_stk_nrev,      import_stk_prcrev,
        import_stk_chorus,   import_stk_modulate, import_stk_pitshift, import_stk_subnoise,  import_stk_wvin,
        import_stk_waveloop, import_stk_wvout,    import_stk_blt,      import_stk_blit,      import_stk_blitsaw,
        import_stk_blitsquare, import_stk_jettabl, import_stk_mesh2d,
    };
    for (auto import : k_imports)
        if (!import(sink)) return false;
    return true;
}

extern "C" __attribute__((visibility("default"))) void rr_stk_start(float srate)
{
    if (srate > 0) rr_stk::g_srate = srate;
    rr_stk_set_toolkit_rate(rr_stk::g_srate);
    rr_stk::g_little_endian = 1;
    // The instruments read their wave files from the system's folder; their
    // messages are the bindings' own, so the toolkit prints nothing itself.
    stk::Stk::setRawwavePath(rr_stk::rawwave_folder());
    stk::Stk::showWarnings(false);
    stk::Stk::printErrors(false);
}
