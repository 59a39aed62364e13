// The built-in language classes Object, @array, string, UGen, UAnaBlob,
// UAna, Shred, Event and IO: their native members, registered while the
// type system starts.
#pragma once

#include "ruru_oo.h"

struct Ruru_Env;
struct Ruru_Type;
struct Ruru_Array8;
struct Ruru_Array16;

// Fills the type system's table of base-class initialisers with the nine
// registrations below; the engine builder calls it before any compiler starts.
void rr_install_base_classes();

bool init_class_object(Ruru_Env* env, Ruru_Type* type);
bool init_class_array(Ruru_Env* env, Ruru_Type* type);
bool init_class_string(Ruru_Env* env, Ruru_Type* type);
bool init_class_ugen(Ruru_Env* env, Ruru_Type* type);
bool init_class_blob(Ruru_Env* env, Ruru_Type* type);
bool init_class_uana(Ruru_Env* env, Ruru_Type* type);
bool init_class_shred(Ruru_Env* env, Ruru_Type* type);
bool init_class_event(Ruru_Env* env, Ruru_Type* type);
bool init_class_io(Ruru_Env* env, Ruru_Type* type);

// The stream modes of IO, one word each as the storage of imported static
// constants must be.
struct Ruru_IO {
    static t_RRWORD READ, WRITE, APPEND, TRUNCATE, BINARY;
};

// How an analyzer reaches its result blob (a UAnaBlob object, counted).
struct Ruru_UAnaBlobProxy {
    explicit Ruru_UAnaBlobProxy(Ruru_Object* blob);
    virtual ~Ruru_UAnaBlobProxy();
    Ruru_UAnaBlobProxy(const Ruru_UAnaBlobProxy&) = delete;
    Ruru_UAnaBlobProxy& operator=(const Ruru_UAnaBlobProxy&) = delete;

    t_RRTIME& when();
    Ruru_Array8& fvals();
    Ruru_Array16& cvals();
    // The same arrays, or null where a program stored null in the blob.
    Ruru_Array8* fvals_or_null();
    Ruru_Array16* cvals_or_null();

    Ruru_Object* m_blob;
};

// The proxy kept in an analyzer's hidden "@m_blob" member.
Ruru_UAnaBlobProxy* getBlobProxy(const Ruru_Object* uana);
