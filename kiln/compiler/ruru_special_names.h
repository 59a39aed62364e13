// The names the language gives a meaning of its own (now, this, dac...),
// interned once so that the checker and the emitter compare them by symbol.
#pragma once

#include "ruru_symbol.h"

struct Ruru_Special_Names {
    S_Symbol now = insert_symbol("now");
    S_Symbol this_ = insert_symbol("this");
    S_Symbol me = insert_symbol("me");
    S_Symbol true_ = insert_symbol("true");
    S_Symbol false_ = insert_symbol("false");
    S_Symbol maybe = insert_symbol("maybe");
    S_Symbol null = insert_symbol("null");
    S_Symbol NULL_ = insert_symbol("NULL");
    S_Symbol pi = insert_symbol("pi");
    S_Symbol dac = insert_symbol("dac");
    S_Symbol adc = insert_symbol("adc");
    S_Symbol bunghole = insert_symbol("bunghole");
    S_Symbol blackhole = insert_symbol("blackhole");
};

const Ruru_Special_Names& rr_special_names();
