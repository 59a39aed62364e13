// The process-wide registry where the application and the engine programs
// meet by name: float and integer values under string keys, callbacks the
// programs raise by key, callbacks run when a value is set, named record
// queues, and the registerers that add the application's engine classes.
//
// Threads: the main thread, the engine thread and the audio render thread
// all use the registry. Its tables are lock-free (TQKeyTable): the audio
// thread never waits on a lock, and no lock is held while a callback runs.
// A replaced callback record is kept until the registry goes, because
// another thread may be running it. The registerer list, touched only
// before the engine starts and once on the engine thread, has a plain mutex
// that is released before any registerer runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "TQKeyTable.h"

struct Ruru_Env;
class TQign_Queue;

// A callback of the registry and the data handed back to it.
struct TQIgn_Callback {
    void (*func)(void* data, const std::string& key) = nullptr;
    void* data = nullptr;
};

// Adds engine classes for the application; true on success.
class ITQRuruFunctionsRegisterer
{
public:
    virtual ~ITQRuruFunctionsRegisterer() = default;
    virtual bool addRuruFunctions(Ruru_Env* env) = 0;
};

class Tarvo_Integration
{
public:
    // The process's registry, built on first use.
    static Tarvo_Integration& instance();

    Tarvo_Integration() = default;
    virtual ~Tarvo_Integration();
    Tarvo_Integration(const Tarvo_Integration&) = delete;
    Tarvo_Integration& operator=(const Tarvo_Integration&) = delete;

    // Not owned; run in the order added, once, when the engine imports TQIgn.
    void add_ruru_function_registerer(ITQRuruFunctionsRegisterer* registerer);

    // Replace any earlier callback of the key.
    void register_key_callback(const std::string& key, TQIgn_Callback callback);
    void register_set_callback(const std::string& key, TQIgn_Callback callback);

    // 0 for a key never set (no entry made, no callback run).
    double get_float(const std::string& key);
    int32_t get_int(const std::string& key);
    // Store, then run the key's set callback on this thread.
    void set_float(const std::string& key, double value);
    void set_int(const std::string& key, int32_t value);

    // Runs the key's callback; nothing for a key without one.
    void call_external(const std::string& key);

    // Runs the registerers (1), stopping at the first that fails (0). A
    // second run in one registry is a broken invariant and ends the process.
    int tqign_register_extra_functions(Ruru_Env* env);

    // The queue named so, with an entry (bound to no queue) made when the
    // name is new.
    TQign_Queue* queue_entry(const std::string& name);
    bool has_queue_entry(const std::string& name);

private:
    typedef std::atomic<const TQIgn_Callback*> CallbackSlot;

    // A published callback record with its link in the list of records to
    // free when the registry goes.
    struct CallbackRecord : TQIgn_Callback {
        CallbackRecord* kept_next = nullptr;
    };

    void store_callback(TQKeyTable<CallbackSlot>& table, const std::string& key, TQIgn_Callback callback);
    void run_callback(TQKeyTable<CallbackSlot>& table, const std::string& key);

    TQKeyTable<CallbackSlot> m_key_callbacks;
    TQKeyTable<CallbackSlot> m_get_callbacks; // nothing adds to it
    TQKeyTable<CallbackSlot> m_set_callbacks;
    TQKeyTable<std::atomic<double>> m_floats;
    TQKeyTable<std::atomic<int32_t>> m_ints;
    TQKeyTable<std::atomic<TQign_Queue*>> m_queues; // queues not owned
    std::atomic<CallbackRecord*> m_callback_records{nullptr};

    std::mutex m_registerers_mutex;
    std::vector<ITQRuruFunctionsRegisterer*> m_registerers;
    bool tqign_query_called = false; // under m_registerers_mutex
};
