// The one way every object of a language type is made and initialised.
#pragma once

struct Ruru_Object;
struct Ruru_Type;
struct Ruru_VM_Shred;

// A new object of the type, with count 0; null (after writing the
// OutOfMemory line) when it cannot be made. The shred may be null.
Ruru_Object* instantiate_and_initialize_object(Ruru_Type* type, Ruru_VM_Shred* shred);

// Gives an already built native record its type, function table and data.
bool initialize_object(Ruru_Object* object, Ruru_Type* type);

// Built-in types the instantiation needs to choose records; set when the
// type system starts.
extern Ruru_Type* t_ugen;
extern Ruru_Type* t_event;
extern Ruru_Type* t_string;
extern Ruru_Type* t_shred;

// Object's native constructor; installed when the built-in classes register.
extern void (*g_object_ctor)(Ruru_Object* self, void* args, Ruru_VM_Shred* shred);
