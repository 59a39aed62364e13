// A string-keyed table that any number of threads read and add to without
// locks. Entries are never removed: each key's slot keeps its address for
// the table's life, so a slot found once can be used without looking again.
//
// Each bucket is a singly linked list that only grows at its head. A node is
// complete before a compare-and-swap publishes it, and its key and link never
// change afterwards, so readers walk the lists while writers add. Two threads
// adding the same key at once: the loser of the swap finds the winner's node
// among the ones added since it looked, drops its own and uses the winner's.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

template <class Slot>
class TQKeyTable
{
public:
    TQKeyTable() = default;
    TQKeyTable(const TQKeyTable&) = delete;
    TQKeyTable& operator=(const TQKeyTable&) = delete;

    ~TQKeyTable()
    {
        for (auto& head : m_heads) {
            Node* n = head.load(std::memory_order_relaxed);
            while (n) {
                Node* next = n->next;
                delete n;
                n = next;
            }
        }
    }

    // The key's slot, or null when the key has none.
    Slot* find(const std::string& key)
    {
        Node* n = scan(bucket(key).load(std::memory_order_acquire), nullptr, key);
        return n ? &n->slot : nullptr;
    }

    // The key's slot, made (value-initialised) when the key is new.
    Slot* find_or_add(const std::string& key)
    {
        std::atomic<Node*>& head = bucket(key);
        Node* seen = head.load(std::memory_order_acquire);
        if (Node* n = scan(seen, nullptr, key)) return &n->slot;
        Node* fresh = new Node(key);
        for (;;) {
            fresh->next = seen;
            if (head.compare_exchange_weak(seen, fresh, std::memory_order_release, std::memory_order_acquire))
                return &fresh->slot;
            // `seen` is the newer head: look only at what was added meanwhile.
            if (Node* n = scan(seen, fresh->next, key)) {
                delete fresh;
                return &n->slot;
            }
        }
    }

private:
    struct Node {
        explicit Node(const std::string& k) : key(k) {}
        const std::string key;
        Slot slot{};
        Node* next = nullptr;
    };

    static constexpr size_t kBuckets = 64;

    std::atomic<Node*>& bucket(const std::string& key) { return m_heads[std::hash<std::string>()(key) % kBuckets]; }

    static Node* scan(Node* from, Node* until, const std::string& key)
    {
        for (Node* n = from; n != until; n = n->next)
            if (n->key == key) return n;
        return nullptr;
    }

    std::atomic<Node*> m_heads[kBuckets] = {};
};
