// The classes of the module "stk" that register from their own units, one
// import each, called by `stk_query` in the module's registration order.
#pragma once

class Stk_Sink;

// Each opens, fills and closes its class; false when an import failed.
bool import_stk_delay(Stk_Sink* env);
bool import_stk_delaya(Stk_Sink* env);
bool import_stk_delayl(Stk_Sink* env);
bool import_stk_echo(Stk_Sink* env);
bool import_stk_envelope(Stk_Sink* env);
bool import_stk_adsr(Stk_Sink* env);
bool import_stk_filterstk(Stk_Sink* env);
bool import_stk_onepole(Stk_Sink* env);
bool import_stk_twopole(Stk_Sink* env);
bool import_stk_onezero(Stk_Sink* env);
bool import_stk_twozero(Stk_Sink* env);
bool import_stk_polezero(Stk_Sink* env);
bool import_stk_jcrev(Stk_Sink* env);
bool import_stk_nrev(Stk_Sink* env);
bool import_stk_prcrev(Stk_Sink* env);
bool import_stk_chorus(Stk_Sink* env);
bool import_stk_modulate(Stk_Sink* env);
bool import_stk_pitshift(Stk_Sink* env);
bool import_stk_subnoise(Stk_Sink* env);
bool import_stk_wvin(Stk_Sink* env);
bool import_stk_waveloop(Stk_Sink* env);
bool import_stk_wvout(Stk_Sink* env);
bool import_stk_blt(Stk_Sink* env);
bool import_stk_blit(Stk_Sink* env);
bool import_stk_blitsaw(Stk_Sink* env);
bool import_stk_blitsquare(Stk_Sink* env);
bool import_stk_jettabl(Stk_Sink* env);
bool import_stk_mesh2d(Stk_Sink* env);

// The system toolkit's classes (reverbs, pitch shifter) compute at `rate`.
void rr_stk_set_toolkit_rate(float rate);
