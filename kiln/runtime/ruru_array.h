// The language's arrays: an indexed sequence plus an independent map from
// text keys to elements of the same kind.
//
// `Ruru_Array4` holds one machine word per element: an int (sign-extended)
// or, when it holds objects, a counted reference. `Ruru_Array8` holds
// doubles and `Ruru_Array16` complex or polar pairs. Out-of-range indices
// are answered by a 0 result or a null address; keyed reads never fail.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ruru_oo.h"

struct Ruru_Array : Ruru_Object {
    virtual t_RRINT size() const = 0;
    virtual t_RRINT capacity() const = 0;
    virtual t_RRINT set_size(long size) = 0;
    virtual t_RRINT set_capacity(long capacity) = 0;
    virtual t_RRUINT data_type_size() const = 0; // the element kind: 4, 8 or 16
    virtual t_RRINT find(const std::string& key) = 0;
    virtual t_RRINT erase(const std::string& key) = 0;
    virtual void clear() = 0;
};

// The shared body of the three array classes; T is the element, KIND its
// value kind. Only the word array can hold counted references.
template <class T, unsigned KIND>
struct Ruru_Array_Of : Ruru_Array {
    ~Ruru_Array_Of() override;

    t_RRINT size() const override { return static_cast<t_RRINT>(m_vector.size()); }
    t_RRINT capacity() const override { return static_cast<t_RRINT>(m_vector.capacity()); }
    t_RRINT set_size(long size) override;
    t_RRINT set_capacity(long capacity) override;
    t_RRUINT data_type_size() const override { return KIND; }
    t_RRINT find(const std::string& key) override;
    t_RRINT erase(const std::string& key) override;
    void clear() override;

    T* addr(long i);
    T* addr(const std::string& key); // inserts a zero entry for a new key
    t_RRINT get(long i, T* out) const;
    t_RRINT get(const std::string& key, T* out) const; // absent keys read as zero
    t_RRINT set(long i, const T& value);
    t_RRINT push_back(const T& value);
    t_RRINT pop_back();
    void zero(unsigned long start, unsigned long end);

    bool holds_objects() const { return m_is_obj; }

    std::vector<T> m_vector;
    std::map<std::string, T> m_map;

protected:
    explicit Ruru_Array_Of(long capacity);
    bool m_is_obj = false;

private:
    void drop(const T& value); // releases a stored reference
};

struct Ruru_Array4 : Ruru_Array_Of<t_RRWORD, kind_WORD> {
    Ruru_Array4(bool holds_objects, long capacity) : Ruru_Array_Of(capacity) { m_is_obj = holds_objects; }
};

struct Ruru_Array8 : Ruru_Array_Of<double, kind_FLOAT> {
    explicit Ruru_Array8(long capacity) : Ruru_Array_Of(capacity) {}
};

struct Ruru_Array16 : Ruru_Array_Of<t_RRCOMPLEX, kind_PAIR> {
    explicit Ruru_Array16(long capacity) : Ruru_Array_Of(capacity) {}
};

extern template struct Ruru_Array_Of<t_RRWORD, kind_WORD>;
extern template struct Ruru_Array_Of<double, kind_FLOAT>;
extern template struct Ruru_Array_Of<t_RRCOMPLEX, kind_PAIR>;

// The object behind a word of an object array (null for 0), and back.
inline Ruru_VM_Object* rr_word_object(t_RRWORD w)
{
    return reinterpret_cast<Ruru_VM_Object*>(static_cast<uintptr_t>(w));
}
inline t_RRWORD rr_object_word(const Ruru_VM_Object* o)
{
    return static_cast<t_RRWORD>(reinterpret_cast<uintptr_t>(o));
}
