// UGen, UAnaBlob and UAna.
#include <cassert>

#include "ruru_array.h"
#include "ruru_import_keep.h"
#include "ruru_instantiate.h"
#include "ruru_lang.h"
#include "ruru_lang_util.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"

namespace {

// Implements the members of UGen, UAnaBlob and UAna and registers the three classes. A blob object
// holds a time and two arrays at the offsets below, and an analyzer holds a native proxy that
// keeps a counted reference to its blob. The analyzer's members go from self through the proxy to
// the blob and then run the blob's own members, so both routes give the same results. The offsets
// are filled in by init_class_blob and init_class_uana, and both must have succeeded before an
// analyzer is constructed, because its constructor uses all four.
t_RRUINT blob_offset_when = RR_INVALID_OFFSET;
t_RRUINT blob_offset_fvals = RR_INVALID_OFFSET;
t_RRUINT blob_offset_cvals = RR_INVALID_OFFSET;
// The slot at this offset owns the proxy: uana_ctor creates it and uana_dtor deletes it.
t_RRUINT uana_offset_blob = RR_INVALID_OFFSET;

// --- UGen ---

void set_gain(Ruru_UGen* u, SAMPLE gain)
{
    u->m_gain = gain;
    // Channels are units themselves, so the call recurses and stops at units without channels. A
    // unit with two plain channels takes three writes: its own and one for each channel.
    for (t_RRUINT i = 0; i < u->m_multi_chan_size; i++) set_gain(u->m_multi_chan[i], gain);
}

void set_op(Ruru_UGen* u, t_RRINT op)
{
    u->m_op = op;
    for (t_RRUINT i = 0; i < u->m_multi_chan_size; i++) set_op(u->m_multi_chan[i], op);
}

void ugen_gain(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    set_gain(ugen_of(self), static_cast<SAMPLE>(GET_NEXT_FLOAT(args)));
    // Read back after the conversion to SAMPLE, so the program sees the gain as stored, not as
    // passed.
    ret->v_float = ugen_of(self)->m_gain;
}
void ugen_cget_gain(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = ugen_of(self)->m_gain; }
void ugen_last(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = ugen_of(self)->m_last; }

void ugen_op(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT op = GET_NEXT_INT(args);
    set_op(ugen_of(self), op);
    ret->v_int = op;
}
void ugen_cget_op(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = ugen_of(self)->m_op; }

void ugen_numChannels(Ruru_Object*, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The request is only reported: the unit keeps its channels and the member returns 0.
    EM_error3("setting .numChannels is not yet supported (use the command line)...");
    ret->v_int = 0;
}

void ugen_cget_numChannels(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRUINT n = ugen_of(self)->m_multi_chan_size;
    // A unit without separate channels stores 0 here but counts as one channel for programs.
    ret->v_int = n ? n : 1;
}

void ugen_chan(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT num = GET_NEXT_INT(args);
    Ruru_UGen* u = ugen_of(self);
    // A unit without separate channels is its own channel 0. With two channels, 0 and 1 return a
    // channel, while 2 or -1 returns null.
    if (u->m_multi_chan_size == 0) ret->v_object = num == 0 ? u : nullptr;
    else ret->v_object = num >= 0 && static_cast<t_RRUINT>(num) < u->m_multi_chan_size ? u->m_multi_chan[num] : nullptr;
}

void ugen_connected(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    auto* right = static_cast<Ruru_UGen*>(GET_NEXT_OBJECT(args));
    // The question is put to the right-hand unit, which is asked whether self feeds it. A null
    // argument gives 0.
    ret->v_int = right && right->is_connected_from(ugen_of(self)) ? 1 : 0;
}

// --- UAnaBlob ---

template <class A>
A* blob_array(Ruru_Object* blob, t_RRUINT offset)
{
    // The cast is unchecked, so the template argument must match the slot: Ruru_Array8 for fvals,
    // Ruru_Array16 for cvals.
    return static_cast<A*>(rr_member_ptr(blob, offset));
}

// Creates an array of size 8, turns it into a language object of type t_array and stores it with
// one reference owned by the slot. What the slot held before is overwritten without a release, so
// this is for a newly made blob only.
template <class A>
void make_blob_array(Ruru_Object* blob, t_RRUINT offset)
{
    auto* array = new A(8);
    array->set_size(8);
    initialize_object(array, t_array);
    array->add_ref();
    rr_set_member_ptr(blob, offset, array);
}

void uanablob_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    rr_set_member_float(self, blob_offset_when, 0);
    make_blob_array<Ruru_Array8>(self, blob_offset_fvals);
    make_blob_array<Ruru_Array16>(self, blob_offset_cvals);
}

void uanablob_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    // A program may have stored null in either slot, so each is tested before its reference is
    // released. Clearing the slot then keeps a stale pointer from being left behind.
    for (t_RRUINT offset : {blob_offset_fvals, blob_offset_cvals}) {
        if (auto* a = static_cast<Ruru_Object*>(rr_member_ptr(self, offset))) a->release();
        rr_set_member_ptr(self, offset, nullptr);
    }
    rr_set_member_float(self, blob_offset_when, 0);
}

// Programs may store null in a blob's array members: the element readers
// then give the neutral values, as for an index out of range.
void fval_of(Ruru_Array8* a, void* args, Ruru_DL_Return* ret)
{
    const t_RRINT i = GET_NEXT_INT(args);
    // Starts at the neutral value, which stays when the array is null or the index is out of
    // range. With 8 elements, index 7 reads the last one, while 8 and -1 give 0.
    double v = 0;
    if (a && i >= 0 && i < a->size()) a->get(i, &v);
    ret->v_float = v;
}

void cval_of(Ruru_Array16* a, void* args, Ruru_DL_Return* ret)
{
    const t_RRINT i = GET_NEXT_INT(args);
    t_RRCOMPLEX v{0, 0};
    if (a && i >= 0 && i < a->size()) a->get(i, &v);
    ret->v_complex = v;
}

void uanablob_when(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_time = rr_member_float(self, blob_offset_when);
}
void uanablob_fvals(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Returns the array held by the blob, not a copy, so a change made through the result shows in
    // the blob. It is null if a program stored null there.
    ret->v_object = blob_array<Ruru_Array8>(self, blob_offset_fvals);
}
void uanablob_cvals(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_object = blob_array<Ruru_Array16>(self, blob_offset_cvals);
}
void uanablob_fval(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    fval_of(blob_array<Ruru_Array8>(self, blob_offset_fvals), args, ret);
}
void uanablob_cval(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    cval_of(blob_array<Ruru_Array16>(self, blob_offset_cvals), args, ret);
}

// --- UAna ---

// The analyzer's members read its blob as the blob's own members do, so a
// program that emptied the blob's arrays gets null and neutral values.
Ruru_Object* blob_of(Ruru_Object* uana) { return getBlobProxy(uana)->m_blob; }

void uana_ctor(Ruru_Object* self, void*, Ruru_VM_Shred* shred)
{
    Ruru_Object* blob = instantiate_and_initialize_object(t_uanablob, shred);
    assert(blob != nullptr && "blob != NULL");
    // The proxy takes a reference in its constructor, which keeps the blob alive for as long as
    // the analyzer holds the proxy.
    rr_set_member_ptr(self, uana_offset_blob, new Ruru_UAnaBlobProxy(blob));
    // Sets the blob's time to 0 and gives it its two arrays, which the proxy's fvals() and cvals()
    // require.
    uanablob_ctor(blob, nullptr, shred);
}

// Freeing an analyzer gives back its proxy and, through it, its blob.
void uana_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    // The proxy's destructor releases only its own reference, so a blob that a program still holds
    // outlives the analyzer.
    delete getBlobProxy(self);
    rr_set_member_ptr(self, uana_offset_blob, nullptr);
}

void set_blob_time(Ruru_UAnaBlobProxy* blob, t_RRTIME when) { blob->when() = when; }

void upruru(Ruru_UAna* a, t_RRTIME now)
{
    // An analyzer whose time has reached now is not run again: with m_uana_time at 100, a call for
    // 100 returns at once and a call for 101 goes on. The recursive calls apply the same test to
    // each channel.
    if (a->m_uana_time >= now) return;
    // Channels are made as plain unit generators; only analyzers among them analyse.
    for (t_RRUINT i = 0; i < a->m_multi_chan_size; i++)
        if (a->m_multi_chan[i]->m_is_uana) upruru(static_cast<Ruru_UAna*>(a->m_multi_chan[i]), now);
    // Runs after the channels, so those that analyse have been brought up to now before this
    // analyzer is.
    a->system_tock(now);
}

void uana_upruru(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    if (!shred) {
        EM_error3("UAna.upruru() encountered NULL shred; operation aborting!");
        return;
    }
    if (!shred->vm_ref) {
        EM_error3("UAna.upruru() encountered NULL VM ref; operation aborting!");
        return;
    }
    // The time is the shreduler's now_system, not the calling shred's own now. If the analyzer is
    // already up to date for it, the blob is returned as it stands.
    upruru(static_cast<Ruru_UAna*>(self), shred->vm_ref->shreduler()->now_system);
    ret->v_object = blob_of(self);
}

void uana_fvals(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    uanablob_fvals(blob_of(self), args, ret, shred);
}
void uana_cvals(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    uanablob_cvals(blob_of(self), args, ret, shred);
}
void uana_fval(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    // The index is still unread in args; fval_of takes it from there.
    uanablob_fval(blob_of(self), args, ret, shred);
}
void uana_cval(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    uanablob_cval(blob_of(self), args, ret, shred);
}

void uana_connected(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The cast relies on the parameter being registered as UAna in init_class_uana.
    auto* right = static_cast<Ruru_UAna*>(GET_NEXT_OBJECT(args));
    ret->v_int = right && right->is_up_connected_from(static_cast<Ruru_UAna*>(self)) ? 1 : 0;
}

Ruru_UGen_Info* plain_ugen_info(Ruru_Type* type)
{
    // Kept with the environment, as every imported class's record is: the
    // built-in type outlives it and lets go of the record as it shuts down.
    auto* info = new Ruru_UGen_Info;
    info->tick = __ugen_tick;
    rr_import_keep(info);
    type->ugen_info = info;
    return info;
}

} // namespace

// The blob must not be null, as the reference is taken at once. The destructor gives back exactly
// this one, and the deleted copy operations keep the two in balance.
Ruru_UAnaBlobProxy::Ruru_UAnaBlobProxy(Ruru_Object* blob) : m_blob(blob) { blob->add_ref(); }

Ruru_UAnaBlobProxy::~Ruru_UAnaBlobProxy() { m_blob->release(); }

// Refers directly into the blob's memory, so the reference is good only while the blob lives. The
// blob's own members access this slot as a float, so t_RRTIME must have the same representation.
t_RRTIME& Ruru_UAnaBlobProxy::when() { return *reinterpret_cast<t_RRTIME*>(rr_member(m_blob, blob_offset_when)); }

// Requires a non-null array in the slot. Code that may meet a blob whose array a program set to
// null should use fvals_or_null instead.
Ruru_Array8& Ruru_UAnaBlobProxy::fvals()
{
    auto* arr8 = blob_array<Ruru_Array8>(m_blob, blob_offset_fvals);
    assert(arr8 != nullptr && "arr8 != NULL");
    return *arr8;
}

Ruru_Array16& Ruru_UAnaBlobProxy::cvals()
{
    auto* arr16 = blob_array<Ruru_Array16>(m_blob, blob_offset_cvals);
    assert(arr16 != nullptr && "arr16 != NULL");
    return *arr16;
}

Ruru_Array8* Ruru_UAnaBlobProxy::fvals_or_null() { return blob_array<Ruru_Array8>(m_blob, blob_offset_fvals); }

Ruru_Array16* Ruru_UAnaBlobProxy::cvals_or_null() { return blob_array<Ruru_Array16>(m_blob, blob_offset_cvals); }

Ruru_UAnaBlobProxy* getBlobProxy(const Ruru_Object* uana)
{
    // The const_cast is only there to call the accessor; nothing in the analyzer is changed. After
    // uana_dtor the slot is null.
    return static_cast<Ruru_UAnaBlobProxy*>(rr_member_ptr(const_cast<Ruru_Object*>(uana), uana_offset_blob));
}

bool init_class_ugen(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'ugen'");
    plain_ugen_info(type);
    // Rows that share a name form a setter and a getter: the one with a parameter sets, the one
    // without reads. "last" has no setter.
    static const Ruru_Member members[] = {
        {"float", "gain", ugen_gain, "float", "val"},
        {"float", "gain", ugen_cget_gain},
        {"float", "last", ugen_last},
        {"int", "op", ugen_op, "int", "val"},
        {"int", "op", ugen_cget_op},
        {"int", "channels", ugen_numChannels, "int", "num"},
        {"int", "channels", ugen_cget_numChannels},
        {"UGen", "chan", ugen_chan, "int", "num"},
        {"int", "isConnectedTo", ugen_connected, "UGen", "right"},
    };
    return rr_import_class(env, type, nullptr, nullptr, members);
}

bool init_class_blob(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'uanablob'");
    if (!type_engine_import_class_begin(env, type, env->global(), uanablob_ctor, uanablob_dtor)) return false;
    blob_offset_when = type_engine_import_mvar(env, "time", "m_when", 0);
    blob_offset_fvals = type_engine_import_mvar(env, "float[]", "m_fvals", 0);
    blob_offset_cvals = type_engine_import_mvar(env, "complex[]", "m_cvals", 0);
    // The constructor writes all three slots, so a single missing offset fails the whole class.
    if (blob_offset_when == RR_INVALID_OFFSET || blob_offset_fvals == RR_INVALID_OFFSET ||
        blob_offset_cvals == RR_INVALID_OFFSET)
        return rr_import_failed(env);
    static const Ruru_Member members[] = {
        {"time", "when", uanablob_when},
        {"float[]", "fvals", uanablob_fvals},
        {"complex[]", "cvals", uanablob_cvals},
        {"float", "fval", uanablob_fval, "int", "index"},
        {"complex", "cval", uanablob_cval, "int", "index"},
    };
    if (!rr_import_members(env, members)) return rr_import_failed(env);
    return type_engine_import_class_end(env);
}

bool init_class_uana(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'uana'");
    plain_ugen_info(type);
    if (!type_engine_import_class_begin(env, type, env->global(), uana_ctor, uana_dtor)) return false;
    // The member holds the native proxy, not a language object: its name
    // begins with "@" so that program text can never read it as a UAnaBlob.
    uana_offset_blob = type_engine_import_mvar(env, "UAnaBlob", "@m_blob", 0);
    if (uana_offset_blob == RR_INVALID_OFFSET) return rr_import_failed(env);
    static const Ruru_Member members[] = {
        {"UAnaBlob", "upruru", uana_upruru},
        {"float[]", "fvals", uana_fvals},
        {"complex[]", "cvals", uana_cvals},
        {"float", "fval", uana_fval, "int", "index"},
        {"complex", "cval", uana_cval, "int", "index"},
        {"int", "isUpConnectedTo", uana_connected, "UAna", "right"},
    };
    if (!rr_import_members(env, members)) return rr_import_failed(env);
    // Hooks through which other code reaches an analyzer's proxy and stamps its blob's time; they
    // are set once the proxy's offset is known and the members are registered.
    g_get_blob_proxy = getBlobProxy;
    g_set_blob_time = set_blob_time;
    return type_engine_import_class_end(env);
}
