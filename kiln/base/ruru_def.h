// The engine's value widths, in one place.
//
// The language thinks in three value kinds, named by their classic byte
// sizes: 4 (int, object reference, address), 8 (float, time, dur) and
// 16 (complex, polar); 0 is void. On this 64-bit build one machine word is
// 8 bytes, so kind 4 and kind 8 each take one word and kind 16 takes two.
// Type sizes, instruction operands and emitter decisions speak in kinds;
// every stack, frame, offset and argument helper turns a kind into bytes
// through `rr_kind_bytes` and moves values with the accessors below, so the
// mapping lives only here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef int32_t t_RRINT;   // language int: exact 32-bit signed wrap-around
typedef uint32_t t_RRUINT;
typedef double t_RRFLOAT;
typedef double t_RRTIME;   // samples since the machine started
typedef double t_RRDUR;    // samples
typedef float SAMPLE;      // audio samples
typedef uint64_t t_RRWORD; // one stack or data word
typedef unsigned char t_RRBYTE;

struct t_RRCOMPLEX {
    double re;
    double im;
};

struct t_RRPOLAR {
    double modulus;
    double phase; // radians
};

// Value kinds (the size a type reports).
constexpr unsigned kind_VOID = 0;
constexpr unsigned kind_WORD = 4;  // int, reference, address
constexpr unsigned kind_FLOAT = 8; // float, time, dur
constexpr unsigned kind_PAIR = 16; // complex, polar

constexpr size_t sz_WORD = sizeof(t_RRWORD);
static_assert(sz_WORD >= sizeof(void*), "a word must hold an address");
static_assert(sizeof(double) == sz_WORD, "a float takes exactly one word");

// Physical bytes of a value of the given kind.
constexpr size_t rr_kind_bytes(unsigned kind)
{
    return kind == kind_VOID ? 0 : kind == kind_PAIR ? 2 * sz_WORD : sz_WORD;
}

// Words of a value of the given kind.
constexpr size_t rr_kind_words(unsigned kind) { return rr_kind_bytes(kind) / sz_WORD; }

// Bytes of n words.
constexpr size_t rr_words(size_t n) { return n * sz_WORD; }

// --- raw access to a word-aligned (or not) location -----------------------
// Values are copied with memcpy so that no access depends on alignment.

template <class T>
inline T rr_load(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void rr_store(void* p, const T& v)
{
    std::memcpy(p, &v, sizeof v);
}

// An int lives in a full word, sign-extended, so a word read as an address
// or compared as a whole word agrees with the int's value.
inline t_RRINT rr_load_int(const void* p) { return static_cast<t_RRINT>(rr_load<int64_t>(p)); }
inline void rr_store_int(void* p, t_RRINT v) { rr_store<int64_t>(p, static_cast<int64_t>(v)); }

inline void* rr_load_ptr(const void* p) { return rr_load<void*>(p); }
inline void rr_store_ptr(void* p, const void* v) { rr_store<const void*>(p, v); }

inline double rr_load_float(const void* p) { return rr_load<double>(p); }
inline void rr_store_float(void* p, double v) { rr_store<double>(p, v); }

// --- stack helpers ----------------------------------------------------------
// A push writes at the top and advances it; a pop moves back and reads.

inline void rr_push_int(t_RRBYTE*& sp, t_RRINT v) { rr_store_int(sp, v); sp += sz_WORD; }
inline t_RRINT rr_pop_int(t_RRBYTE*& sp) { sp -= sz_WORD; return rr_load_int(sp); }

inline void rr_push_ptr(t_RRBYTE*& sp, const void* v) { rr_store_ptr(sp, v); sp += sz_WORD; }
inline void* rr_pop_ptr(t_RRBYTE*& sp) { sp -= sz_WORD; return rr_load_ptr(sp); }

inline void rr_push_word(t_RRBYTE*& sp, t_RRWORD v) { rr_store(sp, v); sp += sz_WORD; }
inline t_RRWORD rr_pop_word(t_RRBYTE*& sp) { sp -= sz_WORD; return rr_load<t_RRWORD>(sp); }

inline void rr_push_float(t_RRBYTE*& sp, double v) { rr_store_float(sp, v); sp += sz_WORD; }
inline double rr_pop_float(t_RRBYTE*& sp) { sp -= sz_WORD; return rr_load_float(sp); }

inline void rr_push_complex(t_RRBYTE*& sp, const t_RRCOMPLEX& v) { rr_store(sp, v); sp += sizeof v; }
inline t_RRCOMPLEX rr_pop_complex(t_RRBYTE*& sp) { sp -= sizeof(t_RRCOMPLEX); return rr_load<t_RRCOMPLEX>(sp); }

inline void rr_push_polar(t_RRBYTE*& sp, const t_RRPOLAR& v) { rr_store(sp, v); sp += sizeof v; }
inline t_RRPOLAR rr_pop_polar(t_RRBYTE*& sp) { sp -= sizeof(t_RRPOLAR); return rr_load<t_RRPOLAR>(sp); }

static_assert(sizeof(t_RRCOMPLEX) == rr_kind_bytes(kind_PAIR));
static_assert(sizeof(t_RRPOLAR) == rr_kind_bytes(kind_PAIR));
