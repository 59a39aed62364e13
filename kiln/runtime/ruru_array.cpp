// The language's arrays: the indexed and keyed element stores of each kind,
// with the reference counts of object elements.
#include "ruru_array.h"

#include <cassert>

// The requested capacity becomes the size as well: an array built with 3 starts with three zero
// elements, so indices 0 to 2 are valid at once.
template <class T, unsigned KIND>
Ruru_Array_Of<T, KIND>::Ruru_Array_Of(long capacity)
{
    assert(capacity >= 0 && "capacity >= 0");
    m_vector.resize(static_cast<size_t>(capacity), T{});
}

template <class T, unsigned KIND>
Ruru_Array_Of<T, KIND>::~Ruru_Array_Of()
{
    // Keyed entries are released like indexed ones, although nothing here adds a count for them:
    // code that stores an object through `addr(key)` must have counted it.
    if (m_is_obj) {
        for (const T& v : m_vector) drop(v);
        for (auto& kv : m_map) drop(kv.second);
    }
}

template <class T, unsigned KIND>
void Ruru_Array_Of<T, KIND>::drop(const T& value)
{
    // For the other kinds the body compiles to nothing, so callers can drop any element without
    // testing its kind.
    if constexpr (KIND == kind_WORD) {
        if (m_is_obj && value) rr_word_object(value)->release();
    }
}

// The address holds only until the vector grows or shrinks, since a push may move the elements.
template <class T, unsigned KIND>
T* Ruru_Array_Of<T, KIND>::addr(long i)
{
    if (i < 0 || i >= static_cast<long>(m_vector.size())) return nullptr;
    return &m_vector[static_cast<size_t>(i)];
}

template <class T, unsigned KIND>
T* Ruru_Array_Of<T, KIND>::addr(const std::string& key)
{
    // An existing entry is left as it is; only a new key gets the zero.
    return &m_map.try_emplace(key, T{}).first->second;
}

template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::get(long i, T* out) const
{
    // On a bad index `*out` is left untouched, so the caller must check the result first.
    if (i < 0 || i >= static_cast<long>(m_vector.size())) return 0;
    *out = m_vector[static_cast<size_t>(i)];
    return 1;
}

template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::get(const std::string& key, T* out) const
{
    // Unlike `addr(key)`, reading an absent key inserts nothing.
    auto it = m_map.find(key);
    *out = it == m_map.end() ? T{} : it->second;
    return 1;
}

template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::set(long i, const T& value)
{
    if (i < 0 || i >= static_cast<long>(m_vector.size())) return 0;
    T& slot = m_vector[static_cast<size_t>(i)];
    if constexpr (KIND == kind_WORD) {
        // Add before release: storing the element already held keeps it alive.
        if (m_is_obj && value) rr_word_object(value)->add_ref();
        // The old reference goes last, once the slot no longer names an object that the release
        // may free.
        T old = slot;
        slot = value;
        drop(old);
    } else {
        slot = value;
    }
    return 1;
}

template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::push_back(const T& value)
{
    m_vector.push_back(value); // first: it may run out of memory
    if constexpr (KIND == kind_WORD) {
        if (m_is_obj && value) rr_word_object(value)->add_ref();
    }
    return 1;
}

template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::pop_back()
{
    if (m_vector.empty()) return 0;
    T old = m_vector.back();
    m_vector.back() = T{};
    m_vector.pop_back();
    drop(old);
    return 1;
}

template <class T, unsigned KIND>
void Ruru_Array_Of<T, KIND>::zero(unsigned long start, unsigned long end)
{
    // The bounds are checked against the capacity, but the loop stops at the size; `end` itself is
    // excluded.
    assert(start <= m_vector.capacity() && end <= m_vector.capacity() &&
           "start <= m_vector.capacity() && end <= m_vector.capacity()");
    for (unsigned long i = start; i < end && i < m_vector.size(); i++) {
        T old = m_vector[i];
        m_vector[i] = T{};
        drop(old);
    }
}

template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::set_size(long size)
{
    assert(size >= 0 && "size >= 0");
    long now = static_cast<long>(m_vector.size());
    // Shrinking the vector alone would lose the counts: going from 5 to 2, elements 2, 3 and 4 are
    // released first.
    if (size < now) {
        zero(static_cast<unsigned long>(size), static_cast<unsigned long>(now));
        m_vector.resize(static_cast<size_t>(size));
    } else {
        m_vector.resize(static_cast<size_t>(size), T{});
    }
    return this->size();
}

// This changes the size too, and the result can exceed the request, because a shrunk vector keeps
// its storage.
template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::set_capacity(long capacity)
{
    assert(capacity >= 0 && "capacity >= 0");
    set_size(capacity);
    return this->capacity();
}

template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::find(const std::string& key)
{
    return m_map.count(key) ? 1 : 0;
}

template <class T, unsigned KIND>
t_RRINT Ruru_Array_Of<T, KIND>::erase(const std::string& key)
{
    auto it = m_map.find(key);
    if (it == m_map.end()) return 0;
    // Copied out first, as erasing invalidates the iterator.
    T old = it->second;
    m_map.erase(it);
    drop(old);
    return 1;
}

// Indexed elements become zero while the size stays; keyed entries are untouched.
template <class T, unsigned KIND>
void Ruru_Array_Of<T, KIND>::clear()
{
    zero(0, m_vector.size());
}

// The header declares these instantiations extern, so a further element kind needs a line in both
// places.
template struct Ruru_Array_Of<t_RRWORD, kind_WORD>;
template struct Ruru_Array_Of<double, kind_FLOAT>;
template struct Ruru_Array_Of<t_RRCOMPLEX, kind_PAIR>;
