// The shared registry where the application and the programs meet: values,
// key and set callbacks, record queues and the class registerers.
#include "Tarvo_Integration.h"
#include "TQLog.h"

#include <cstdio>
#include <cstdlib>

Tarvo_Integration& Tarvo_Integration::instance()
{
    static Tarvo_Integration registry;
    return registry;
}

// Frees each callback record ever stored, replaced ones included, by following kept_next. The link
// is read before its record is deleted. No thread may still be running a callback by then.
Tarvo_Integration::~Tarvo_Integration()
{
    CallbackRecord* r = m_callback_records.load(std::memory_order_acquire);
    while (r) {
        CallbackRecord* next = r->kept_next;
        delete r;
        r = next;
    }
}

// The pointer is kept as it is, so the registerer must still exist when the engine import runs.
// One added after that run is never called.
void Tarvo_Integration::add_ruru_function_registerer(ITQRuruFunctionsRegisterer* registerer)
{
    std::lock_guard<std::mutex> hold(m_registerers_mutex);
    m_registerers.push_back(registerer);
}

// --- callbacks --------------------------------------------------------------------

void Tarvo_Integration::store_callback(TQKeyTable<CallbackSlot>& table, const std::string& key,
                                       TQIgn_Callback callback)
{
    // Each registration gets a new record and leaves the old one unchanged, so a reader never sees
    // the func of one registration with the data of another.
    auto* record = new CallbackRecord;
    record->func = callback.func;
    record->data = callback.data;
    // Kept for the registry's life: a reader may hold the record it replaces.
    CallbackRecord* head = m_callback_records.load(std::memory_order_relaxed);
    // When another thread has pushed first, the failed exchange reloads head, and the next pass
    // links the record to that new head.
    do {
        record->kept_next = head;
    } while (!m_callback_records.compare_exchange_weak(head, record, std::memory_order_release,
                                                        std::memory_order_relaxed));
    // The release store pairs with the acquire load in run_callback: a thread that sees the
    // pointer also sees func and data filled in.
    table.find_or_add(key)->store(record, std::memory_order_release);
}

void Tarvo_Integration::run_callback(TQKeyTable<CallbackSlot>& table, const std::string& key)
{
    CallbackSlot* slot = table.find(key);
    if (!slot) return;
    // Loaded once, so the check and the call use the same record even if it is replaced meanwhile.
    // It is null while a new entry awaits its first store; a null func silences the key.
    const TQIgn_Callback* callback = slot->load(std::memory_order_acquire);
    if (callback && callback->func) callback->func(callback->data, key);
}

void Tarvo_Integration::register_key_callback(const std::string& key, TQIgn_Callback callback)
{
    store_callback(m_key_callbacks, key, callback);
}

void Tarvo_Integration::register_set_callback(const std::string& key, TQIgn_Callback callback)
{
    store_callback(m_set_callbacks, key, callback);
}

void Tarvo_Integration::call_external(const std::string& key) { run_callback(m_key_callbacks, key); }

// --- values ------------------------------------------------------------------------

double Tarvo_Integration::get_float(const std::string& key)
{
    std::atomic<double>* slot = m_floats.find(key);
    if (!slot) return 0.0;
    run_callback(m_get_callbacks, key);
    return slot->load(std::memory_order_acquire);
}

int32_t Tarvo_Integration::get_int(const std::string& key)
{
    // Integers and floats have separate tables: after set_float("x", 2.5) alone, get_int("x")
    // still returns 0.
    std::atomic<int32_t>* slot = m_ints.find(key);
    if (!slot) return 0;
    run_callback(m_get_callbacks, key);
    return slot->load(std::memory_order_acquire);
}

void Tarvo_Integration::set_float(const std::string& key, double value)
{
    // Stored before the callback runs, so a callback that reads the key back gets this value or a
    // later one.
    m_floats.find_or_add(key)->store(value, std::memory_order_release);
    run_callback(m_set_callbacks, key);
}

void Tarvo_Integration::set_int(const std::string& key, int32_t value)
{
    m_ints.find_or_add(key)->store(value, std::memory_order_release);
    run_callback(m_set_callbacks, key);
}

// --- queues ------------------------------------------------------------------------

TQign_Queue* Tarvo_Integration::queue_entry(const std::string& name)
{
    return m_queues.find_or_add(name)->load(std::memory_order_acquire);
}

// Tells whether the name has an entry, not whether a queue is bound: queue_entry makes it true
// even when it returns null.
bool Tarvo_Integration::has_queue_entry(const std::string& name) { return m_queues.find(name) != nullptr; }

// --- registerers ---------------------------------------------------------------------

int Tarvo_Integration::tqign_register_extra_functions(Ruru_Env* env)
{
    std::vector<ITQRuruFunctionsRegisterer*> to_run;
    {
        // The list is copied under the lock and run after its release, so a registerer may call
        // add_ruru_function_registerer without deadlock.
        std::lock_guard<std::mutex> hold(m_registerers_mutex);
        if (tqign_query_called) {
            TQ_tell("Assertion failed: tqign.tqign_query_called == false");
            std::abort();
        }
        // Set before anything runs, so a failed run counts too and cannot be repeated.
        tqign_query_called = true;
        to_run = m_registerers;
    }
    for (ITQRuruFunctionsRegisterer* registerer : to_run)
        if (!registerer->addRuruFunctions(env)) return 0;
    return 1;
}
