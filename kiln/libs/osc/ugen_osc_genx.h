// The gen tables of module "osc": a 4096-entry table that a subclass of
// `GenX` fills from a list of coefficients, read with linear interpolation
// as a unit generator (the input is the read position) or by lookup.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

struct GenXState {
    static constexpr int k_size = 4096;
    static constexpr int k_coefs = 100;
    // At most this many values of a coefficient list are used (Gen5 to Gen17).
    static constexpr int k_max_values = 99;

    // The tick's read: position |x| x 4096, wrapping around the table.
    double read(double x) const;
    // lookup(which): position |which| x 4095, so 1 reads the last entry.
    double lookup(double which) const;
    // Scales the table so its largest magnitude is 1; an all-zero table
    // (or one with a non-finite entry) stays as it is.
    void normalize();

    double table[k_size] = {};
    double coefs[k_coefs] = {}; // Gen10's harmonic amplitudes, kept between calls
};

// The fill rules of the subclasses; c holds n values. The first five
// normalise and use at most `k_max_values` values (the caller trims).
void gen5_fill(GenXState& g, const double* c, int n);
void gen7_fill(GenXState& g, const double* c, int n);
void gen9_fill(GenXState& g, const double* c, int n);
void gen10_fill(GenXState& g, const double* c, int n);
void gen17_fill(GenXState& g, const double* c, int n);
// These check their list and write their usage text to standard error
// when it does not fit; false then, with the table unchanged.
bool curve_fill(GenXState& g, const double* c, int n);
bool warp_fill(GenXState& g, const double* c, int n);

// Registration of the gen-table classes; nonzero on success.
t_RRUINT genX_query(Ruru_DL_Query* query);
