// Persistable records: a class declares its properties (name, kind and the
// field behind it) in a table, and the property introspector saves and loads
// them as property-list dictionaries keyed by those names.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A number object: an integer, a real or a boolean.
using TQNumber = std::variant<std::int64_t, double, bool>;

class TQPersistable;
using TQRecordArray = std::vector<std::shared_ptr<TQPersistable>>;

enum class TQPropertyKind { Unsigned, Float, String, Number, RecordArray, NumberArray, Nested };

// One declared property and the field behind it.
struct TQProperty {
    const char* name;
    TQPropertyKind kind;
    void* field; // std::uint32_t, float, std::optional<std::string>, std::optional<TQNumber>,
                 // TQRecordArray, std::vector<TQNumber> or TQPersistable* by kind
    // A string property without storage of its own (read and written through these).
    std::function<std::optional<std::string>()> getString = {};
    std::function<void(std::optional<std::string>)> setString = {};
};

// The table a class fills: its base's properties first, then its own.
class TQPropertyList
{
public:
    void add(const char* name, std::uint32_t& field) { add({name, TQPropertyKind::Unsigned, &field}); }
    void add(const char* name, float& field) { add({name, TQPropertyKind::Float, &field}); }
    void add(const char* name, std::optional<std::string>& field) { add({name, TQPropertyKind::String, &field}); }
    void add(const char* name, std::optional<TQNumber>& field) { add({name, TQPropertyKind::Number, &field}); }
    void add(const char* name, TQRecordArray& field) { add({name, TQPropertyKind::RecordArray, &field}); }
    void add(const char* name, std::vector<TQNumber>& field) { add({name, TQPropertyKind::NumberArray, &field}); }
    // A nested record; null when the field holds none.
    void addNested(const char* name, TQPersistable* record) { add({name, TQPropertyKind::Nested, record}); }
    void addString(const char* name, std::function<std::optional<std::string>()> get,
                   std::function<void(std::optional<std::string>)> set)
    {
        add({name, TQPropertyKind::String, nullptr, std::move(get), std::move(set)});
    }

    const std::vector<TQProperty>& properties() const { return m_properties; }

private:
    void add(TQProperty property) { m_properties.push_back(std::move(property)); }
    std::vector<TQProperty> m_properties;
};

class TQPersistable
{
public:
    virtual ~TQPersistable() = default;
    // Adds the class's declared properties, after calling its base class's.
    virtual void declareProperties(TQPropertyList&) {}
};

// Required of every persistable class with an array property: empties the
// named array, appends `count` new elements of the right class and returns
// it; null when the class knows no array of that name.
class TQAutoLoadObject
{
public:
    virtual ~TQAutoLoadObject() = default;
    virtual TQRecordArray* createObjectsForArray(std::int32_t count, const char* arrayName) = 0;
};
