// Saving and loading persistable records through their property tables.
#include "TQPropertyLists.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "TQLog.h"
#include "TQPlistFile.h"
#include "documents_dir.h"

namespace {

// Turns records into property-list dictionaries and back by walking the table each record
// declares. Saving makes a node for each property that holds something and leaves the others out;
// loading looks up each declared name, so unknown keys are passed over and missing ones leave
// their fields alone. Nested records and array elements go through the same two functions
// recursively, the elements being made first by the owner's createObjectsForArray. The file
// functions add the path and own the node tree in between.
[[noreturn]] void programming_error(const char* what)
{
    TQ_tell("%s", what);
    std::abort();
}

plist_t number_node(const TQNumber& number)
{
    // A negative integer is stored as its unsigned 64-bit pattern: -1 becomes
    // 18446744073709551615, and the cast in node_number turns that back into -1.
    if (const auto* integer = std::get_if<std::int64_t>(&number))
        return plist_new_uint(static_cast<uint64_t>(*integer));
    if (const auto* real = std::get_if<double>(&number))
        return plist_new_real(*real);
    return plist_new_bool(std::get<bool>(number) ? 1 : 0);
}

// The node as a number; none for any other type.
std::optional<TQNumber> node_number(plist_t node)
{
    // A null node is treated as PLIST_NONE and so gives no number.
    switch (node ? plist_get_node_type(node) : PLIST_NONE) {
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return TQNumber(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return TQNumber(value);
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return TQNumber(value != 0);
    }
    default:
        return std::nullopt;
    }
}

double as_double(const TQNumber& number)
{
    if (const auto* integer = std::get_if<std::int64_t>(&number))
        return static_cast<double>(*integer);
    if (const auto* real = std::get_if<double>(&number))
        return *real;
    return std::get<bool>(number) ? 1.0 : 0.0;
}

// The number's unsigned 32-bit value: integers wrap as unsigned conversion
// does, reals are truncated and clamped into range (NaN gives 0).
std::uint32_t as_unsigned(const TQNumber& number)
{
    // Keeps the low 32 bits: 4294967297 gives 1 and -1 gives 4294967295.
    if (const auto* integer = std::get_if<std::int64_t>(&number))
        return static_cast<std::uint32_t>(*integer);
    double value = as_double(number);
    // Written as a negation so that NaN, for which every comparison is false, ends here too. The
    // two range checks must precede the cast, which is undefined for a real out of range; 7.9
    // passes both and gives 7.
    if (!(value > 0))
        return 0;
    if (value >= 4294967295.0)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// The caller owns the dictionary returned.
plist_t record_dictionary(TQPersistable& record)
{
    plist_t dict = plist_new_dict();
    copyObjectPropertiesToDictionary(dict, record);
    return dict;
}

void load_record_array(plist_t entry, const TQProperty& property, TQPersistable& object)
{
    // The two base classes are unrelated, so this casts sideways through the whole object. A
    // record that declares an array without being a TQAutoLoadObject ends the program, whatever
    // the entry holds.
    auto* loadable = dynamic_cast<TQAutoLoadObject*>(&object);
    if (!loadable)
        programming_error("loadable");
    if (plist_get_node_type(entry) != PLIST_ARRAY)
        return;
    uint32_t count = plist_array_get_size(entry);
    // An empty array leaves the present elements in place, and a count beyond the signed 32-bit
    // range would not survive the cast below.
    if (count < 1 || count > static_cast<uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return;
    TQRecordArray* created = loadable->createObjectsForArray(static_cast<std::int32_t>(count), property.name);
    if (!created)
        return;
    // Bounded by both sizes, as the class may have made fewer elements than it was asked for.
    for (uint32_t i = 0; i < count && i < created->size(); ++i) {
        plist_t item = plist_array_get_item(entry, i);
        // An element that is not a dictionary is malformed: its record keeps its defaults.
        if ((*created)[i] && plist_get_node_type(item) == PLIST_DICT)
            setObjectPropertiesFromDictionary(item, *(*created)[i]);
    }
}

void load_number_array(plist_t entry, std::vector<TQNumber>& field)
{
    if (plist_get_node_type(entry) != PLIST_ARRAY)
        return;
    uint32_t count = plist_array_get_size(entry);
    // Gathered aside so that a bad element cannot leave the field half filled: 1, 2.5 and then a
    // string changes nothing, while 1 and 2.5 alone replace the old contents.
    std::vector<TQNumber> numbers;
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<TQNumber> number = node_number(plist_array_get_item(entry, i));
        if (!number)
            return; // malformed: the array keeps what it held
        numbers.push_back(*number);
    }
    if (!numbers.empty())
        field = std::move(numbers);
}

} // namespace

void copyObjectPropertiesToDictionary(plist_t dict, TQPersistable& object)
{
    TQPropertyList list;
    // The table holds pointers into the object, so it must not outlive it.
    object.declareProperties(list);
    for (const TQProperty& p : list.properties()) {
        plist_t value = nullptr;
        switch (p.kind) {
        case TQPropertyKind::Unsigned:
            value = plist_new_uint(*static_cast<std::uint32_t*>(p.field));
            break;
        case TQPropertyKind::Float:
            value = plist_new_real(*static_cast<float*>(p.field));
            break;
        case TQPropertyKind::String: {
            // A property with accessors has a null field, so the getter has to be tried first.
            std::optional<std::string> text = p.getString ? p.getString() : *static_cast<std::optional<std::string>*>(p.field);
            if (text)
                value = plist_new_string(text->c_str());
            break;
        }
        case TQPropertyKind::Number:
            // Tests whether a number is set, not its value: a stored 0 is written, an unset one
            // gets no key.
            if (const auto& number = *static_cast<std::optional<TQNumber>*>(p.field))
                value = number_node(*number);
            break;
        case TQPropertyKind::RecordArray: {
            auto& records = *static_cast<TQRecordArray*>(p.field);
            // No key is written for an empty array, so a later load leaves that field as it finds
            // it.
            if (records.empty())
                break;
            value = plist_new_array();
            // A null record is saved as an empty dictionary to hold its place, so the elements
            // after it keep their index.
            for (auto& record : records)
                plist_array_append_item(value, record ? record_dictionary(*record) : plist_new_dict());
            break;
        }
        case TQPropertyKind::NumberArray: {
            auto& numbers = *static_cast<std::vector<TQNumber>*>(p.field);
            if (numbers.empty())
                break;
            value = plist_new_array();
            for (const TQNumber& number : numbers)
                plist_array_append_item(value, number_node(number));
            break;
        }
        case TQPropertyKind::Nested:
            if (p.field)
                value = record_dictionary(*static_cast<TQPersistable*>(p.field));
            break;
        }
        // The dictionary takes ownership of the value. Keys it already had under other names stay.
        if (value)
            plist_dict_set_item(dict, p.name, value);
    }
}

void setObjectPropertiesFromDictionary(plist_t dict, TQPersistable& object)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return;
    TQPropertyList list;
    object.declareProperties(list);
    for (const TQProperty& p : list.properties()) {
        plist_t entry = plist_dict_get_item(dict, p.name);
        if (!entry)
            continue;
        switch (p.kind) {
        case TQPropertyKind::Unsigned:
            // Any kind of number will do: a real 12.9 loads as 12 and true as 1. Other types leave
            // the field unchanged.
            if (auto number = node_number(entry))
                *static_cast<std::uint32_t*>(p.field) = as_unsigned(*number);
            break;
        case TQPropertyKind::Float:
            if (auto number = node_number(entry))
                *static_cast<float*>(p.field) = static_cast<float>(as_double(*number));
            break;
        case TQPropertyKind::String:
            if (plist_get_node_type(entry) == PLIST_STRING) {
                char* text = nullptr;
                plist_get_string_val(entry, &text);
                std::optional<std::string> value = text ? std::optional<std::string>(text) : std::nullopt;
                // libplist hands out a copy of the text, which is freed here once the string has
                // its own.
                std::free(text);
                if (p.setString)
                    p.setString(std::move(value));
                else
                    *static_cast<std::optional<std::string>*>(p.field) = std::move(value);
            }
            break;
        case TQPropertyKind::Number:
            if (auto number = node_number(entry))
                *static_cast<std::optional<TQNumber>*>(p.field) = *number;
            break;
        case TQPropertyKind::RecordArray:
            load_record_array(entry, p, object);
            break;
        case TQPropertyKind::NumberArray:
            load_number_array(entry, *static_cast<std::vector<TQNumber>*>(p.field));
            break;
        case TQPropertyKind::Nested:
            // Filled in place: a record the object does not already hold is not created, and its
            // entry is skipped.
            if (p.field && plist_get_node_type(entry) == PLIST_DICT)
                setObjectPropertiesFromDictionary(entry, *static_cast<TQPersistable*>(p.field));
            break;
        }
    }
}

bool saveObjectPropertiesToFile(TQPersistable& object, const std::string& fileName)
{
    std::string path = documents_file_path(documents_dir(), fileName);
    if (path.empty())
        return false;
    plist_t dict = record_dictionary(object);
    // The writer leaves the tree with its caller, so it is freed here whether or not the write
    // worked.
    bool written = tqWritePlistFile(dict, path);
    plist_free(dict);
    return written;
}

bool loadObjectPropertiesFromAbsoluteFilepath(TQPersistable& object, const std::string& path)
{
    plist_t root = tqReadPlistFile(path);
    // Success means that the file held a dictionary, even if none of its keys matched a property.
    // With any other root the object is not touched.
    bool isDictionary = root && plist_get_node_type(root) == PLIST_DICT;
    if (isDictionary)
        setObjectPropertiesFromDictionary(root, object);
    if (root)
        plist_free(root);
    return isDictionary;
}

bool loadObjectPropertiesFromFile(TQPersistable& object, const std::string& fileName)
{
    std::string path = documents_file_path(documents_dir(), fileName);
    return !path.empty() && loadObjectPropertiesFromAbsoluteFilepath(object, path);
}
