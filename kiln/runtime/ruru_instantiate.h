// The one way every object of a language type is made and initialised.
#pragma once

#include <cstddef>

#include "ruru_def.h"

struct Ruru_Object;
struct Ruru_Type;
struct Ruru_VM_Shred;

// A new object of the type; null (after writing the OutOfMemory line) when
// it cannot be made, with nothing of it left. Made for a shred it is one
// of the shred's temporaries, holding one count; without one (null) its
// count is 0.
Ruru_Object* instantiate_and_initialize_object(Ruru_Type* type, Ruru_VM_Shred* shred);

// The bytes of memory making one object of the type takes at least on a
// machine whose blocks are `block_size` samples: what
// instantiate_and_initialize_object takes (its record, function table and
// data, and for a unit generator its block buffers and channels), and the
// native state records its classes' constructors make, each as the
// allocator hands it out. What else the constructors make is not counted.
size_t rr_instance_bytes(const Ruru_Type* type, t_RRUINT block_size);

// Gives an already built native record its type, function table and data.
bool initialize_object(Ruru_Object* object, Ruru_Type* type);

// Object's native constructor; installed when the built-in classes register.
extern void (*g_object_ctor)(Ruru_Object* self, void* args, Ruru_VM_Shred* shred);

// Allocation points of object and array creation, the work buffers of the
// library classes and the shreds' stacks. A test installs `g_alloc_fails`
// to make chosen allocations fail as if memory ran out.
enum rr_alloc_site {
    rr_alloc_record,
    rr_alloc_vtable,
    rr_alloc_data,
    rr_alloc_array,
    rr_alloc_list,
    rr_alloc_buffer,
    rr_alloc_stack,
    rr_alloc_samples // a unit generator's block buffers
};
extern bool (*g_alloc_fails)(rr_alloc_site site);
inline bool rr_alloc_fails(rr_alloc_site site) { return g_alloc_fails && g_alloc_fails(site); }
