// An object that holds one other object (or nothing): keeps a position in
// a list whose entries may be missing.
#pragma once

#include <memory>

template <class T>
class TQObjectHolder {
public:
    TQObjectHolder() = default;
    explicit TQObjectHolder(std::shared_ptr<T> object) : m_object(std::move(object)) {}
    const std::shared_ptr<T>& object() const { return m_object; }
    void setObject(std::shared_ptr<T> object) { m_object = std::move(object); }

private:
    std::shared_ptr<T> m_object;
};
