// The engine classes through which programs reach the shared registry:
// `TQIgn` (static functions over its values and key callbacks) and
// `TQign_Queue` (reads records from one of its named queues), and the
// native queue such an object reads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ruru_def.h"
#include "util_buffers.h"

struct Ruru_DL_Query;
struct Ruru_Env;
struct Ruru_Module_Row;

// Type codes of a queue record's fields.
constexpr uint32_t kTQIgnTypeFloat = 0x54666C6F; // 'Tflo': 32-bit float
constexpr uint32_t kTQIgnTypeInt = 0x54696E74;   // 'Tint': signed 32-bit integer

// One field of a queue record.
struct TQIgn_Member_Data {
    uint32_t type = 0;
    uint32_t reserved = 0; // not read
    uint32_t offset = 0;   // bytes into the record
};

// A ring of fixed-width records, written by a producer on any thread and
// read by an engine program on the audio thread.
class TQign_Queue
{
public:
    TQign_Queue(unsigned long capacity, unsigned long record_width);

    // Describes the next field (its parameter index is the count so far).
    void describe(const std::string& name, uint32_t type, uint32_t offset);
    // Producer side: false when the ring is full.
    bool put(const void* record);

    // Reader side.
    bool hasMore() const;
    void next(); // the next record becomes current; nothing when empty
    // A field of the current record; 0 for an undescribed name, an index
    // outside the described fields, or a field of the other type.
    double getFloat(const std::string& name) const;
    double getFloat(int index) const;
    int32_t getInt(const std::string& name) const;

private:
    double float_at(const TQIgn_Member_Data& field) const;

    CBufferSimple m_buffer;
    std::vector<unsigned char> m_current;
    std::map<std::string, TQIgn_Member_Data> m_data_desc;
    std::vector<TQIgn_Member_Data> m_indexed_data_desc;
};

// Offset of the hidden "@me" member of engine `TQign_Queue` objects.
extern t_RRUINT g_TQign_Queue_offset_data;

// The engine module "TQIgn": imports class TQIgn, runs the registry's
// registerers while it is open, then imports TQign_Queue. 1 on success; on
// failure "class import error!" on standard error and 0.
t_RRUINT tqign_query(Ruru_DL_Query* query);
// Imports the engine class TQign_Queue; 1 on success.
t_RRUINT add_TQign_Queue_in_ruru(Ruru_Env* env);

// The module's row for the engine's loading order: it follows the built-in
// libraries (handed to the engine builder), and its failure stops the loading.
const Ruru_Module_Row& tqign_module_row();
