// A stack of name maps with pending base-level additions.
//
// Level 0 is the base map. Additions made while only the base map is open
// wait in `commit_map` until the compile that made them succeeds (commit)
// or fails (rollback), so a failed file leaves no trace behind.
#pragma once

#include <cassert>
#include <map>
#include <string>
#include <vector>

#include "ruru_oo.h"
#include "ruru_symbol.h"

template <class T>
struct Ruru_Scope {
    typedef std::map<S_Symbol, Ruru_VM_Object*> Map;

    std::vector<Map> scope;
    Map commit_map; // pending additions to the base map

    void push() { scope.emplace_back(); }

    // Closes the innermost map; its entries keep their references.
    void pop()
    {
        assert(scope.size() != 0 && "scope.size() != 0");
        scope.pop_back();
    }

    // Adds under the name and takes one reference on the entry. An entry
    // already there is overwritten without being released.
    void add(S_Symbol name, T* entry)
    {
        assert(scope.size() != 0 && "scope.size() != 0");
        Map& target = scope.size() == 1 ? commit_map : scope.back();
        Ruru_VM_Object*& slot = target[name];
        // The same entry added again (a declaration entered by a scan pass
        // and again by the checker) is held once, as it is stored once.
        if (slot == entry && entry) return;
        slot = entry;
        if (entry) entry->add_ref();
    }
    void add(const std::string& name, T* entry) { add(insert_symbol(name.c_str()), entry); }

    // climb 0: innermost map only; > 0: innermost to base; < 0: base only.
    // Pending additions are seen whenever the base map is searched.
    T* lookup(S_Symbol name, long climb = 1) const
    {
        assert(scope.size() != 0 && "scope.size() != 0");
        Ruru_VM_Object* found = nullptr;
        if (climb == 0) {
            found = find(scope.back(), name);
            if (!found && scope.size() == 1) found = find(commit_map, name);
        } else if (climb > 0) {
            for (auto it = scope.rbegin(); it != scope.rend() && !found; ++it) found = find(*it, name);
            if (!found) found = find(commit_map, name);
        } else {
            found = find(scope.front(), name);
            if (!found) found = find(commit_map, name);
        }
        return static_cast<T*>(found);
    }
    T* lookup(const std::string& name, long climb = 1) const { return lookup(insert_symbol(name.c_str()), climb); }

    void commit()
    {
        assert(scope.size() != 0 && "scope.size() != 0");
        for (auto& [name, entry] : commit_map) scope.front()[name] = entry;
        commit_map.clear();
    }

    void rollback()
    {
        assert(scope.size() != 0 && "scope.size() != 0");
        Map pending;
        pending.swap(commit_map);
        for (auto& [name, entry] : pending)
            if (entry) entry->release();
    }

    // Every entry of the base map and the pending additions.
    void get_toplevel(std::vector<T*>& out) const
    {
        assert(scope.size() != 0 && "scope.size() != 0");
        for (auto& [name, entry] : scope.front()) out.push_back(static_cast<T*>(entry));
        for (auto& [name, entry] : commit_map) out.push_back(static_cast<T*>(entry));
    }

    // Drops every map and every pending addition, releasing each entry
    // once per place it is held, but for those `skip` names.
    void release_all(bool (*skip)(const void*) = nullptr)
    {
        std::vector<Ruru_VM_Object*> held;
        for (auto& level : scope)
            for (auto& [name, entry] : level) held.push_back(entry);
        for (auto& [name, entry] : commit_map) held.push_back(entry);
        scope.clear();
        commit_map.clear();
        for (Ruru_VM_Object* entry : held)
            if (entry && !(skip && skip(static_cast<T*>(entry)))) entry->release();
    }

private:
    static Ruru_VM_Object* find(const Map& map, S_Symbol name)
    {
        auto it = map.find(name);
        return it == map.end() ? nullptr : it->second;
    }
};
