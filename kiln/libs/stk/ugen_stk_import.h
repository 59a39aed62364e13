// The classes of the module "stk" that register from their own units, one
// import each, called by `stk_query` in the module's registration order.
#pragma once

struct Ruru_Env;

// Each opens, fills and closes its class; false when an import failed.
bool import_stk_delay(Ruru_Env* env);
bool import_stk_delaya(Ruru_Env* env);
bool import_stk_delayl(Ruru_Env* env);
bool import_stk_echo(Ruru_Env* env);
bool import_stk_envelope(Ruru_Env* env);
bool import_stk_adsr(Ruru_Env* env);
bool import_stk_filterstk(Ruru_Env* env);
bool import_stk_onepole(Ruru_Env* env);
bool import_stk_twopole(Ruru_Env* env);
bool import_stk_onezero(Ruru_Env* env);
bool import_stk_twozero(Ruru_Env* env);
bool import_stk_polezero(Ruru_Env* env);
bool import_stk_jcrev(Ruru_Env* env);
bool import_stk_nrev(Ruru_Env* env);
bool import_stk_prcrev(Ruru_Env* env);
bool import_stk_chorus(Ruru_Env* env);
bool import_stk_modulate(Ruru_Env* env);
bool import_stk_pitshift(Ruru_Env* env);
bool import_stk_subnoise(Ruru_Env* env);
bool import_stk_wvin(Ruru_Env* env);
bool import_stk_waveloop(Ruru_Env* env);
bool import_stk_wvout(Ruru_Env* env);
bool import_stk_blt(Ruru_Env* env);
bool import_stk_blit(Ruru_Env* env);
bool import_stk_blitsaw(Ruru_Env* env);
bool import_stk_blitsquare(Ruru_Env* env);
bool import_stk_jettabl(Ruru_Env* env);
bool import_stk_mesh2d(Ruru_Env* env);

// The system toolkit's classes (reverbs, pitch shifter) compute at `rate`.
void rr_stk_set_toolkit_rate(float rate);
