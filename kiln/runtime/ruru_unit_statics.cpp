// The walk over what a unit's statics hold, and the letting go of what
// nothing else reaches.
#include "ruru_unit_statics.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ruru_array.h"
#include "ruru_unit.h"

namespace {

// Calls `visit` with each object `object` holds a count on that the walk
// can see: the object-typed members a program's class declares, and the
// elements (indexed and keyed) of an array of objects. Native objects keep
// their links to themselves; the counts those hold are met nowhere, so the
// objects they hold look held from outside, which keeps them. With `cut`,
// each link is cleared before `visit` takes its count.
template <class Visit>
void each_link(Ruru_VM_Object* object, bool cut, Visit&& visit)
{
    if (auto* array = dynamic_cast<Ruru_Array4*>(object)) {
        if (!array->holds_objects()) return;
        auto element = [&](t_RRWORD& word) {
            Ruru_VM_Object* held = rr_word_object(word);
            if (!held) return;
            if (cut) word = 0;
            visit(held);
        };
        for (t_RRWORD& word : array->m_vector) element(word);
        for (auto& [key, word] : array->m_map) element(word);
        return;
    }
    auto* instance = dynamic_cast<Ruru_Object*>(object);
    if (!instance) return;
    rr_each_object_member(instance, [&](t_RRBYTE* member) {
        auto* held = static_cast<Ruru_VM_Object*>(rr_load_ptr(member));
        if (!held) return;
        if (cut) rr_store_ptr(member, nullptr);
        visit(held);
    });
}

// Clears the links each_link sees, giving back their counts.
void cut_links(Ruru_VM_Object* object)
{
    each_link(object, true, [](Ruru_VM_Object* held) { held->release(); });
}

bool of_unit(Ruru_VM_Object* object, const Ruru_Unit* unit)
{
    auto* instance = dynamic_cast<Ruru_Object*>(object);
    return instance && instance->type_ref && instance->type_ref->unit == unit;
}

} // namespace

Ruru_Statics_Look rr_look_at_statics(const Ruru_Record_Lists& records, const Ruru_Unit* unit, long object_uses)
{
    Ruru_Statics_Look look;
    // Every object reached, in the order met, with the counts met on it.
    std::unordered_map<Ruru_VM_Object*, t_RRUINT> met;
    std::vector<Ruru_VM_Object*> reached;
    auto meet = [&](Ruru_VM_Object* object) {
        auto [entry, first] = met.try_emplace(object, 0);
        entry->second++;
        if (first) reached.push_back(object);
    };
    std::vector<Ruru_Namespace*> holders;
    for (Ruru_Namespace* info : records.nspcs) {
        if (!info->class_data || rr_static_object_offsets(info).empty()) continue;
        look.any_static_objects = true;
        holders.push_back(info);
        for (t_RRUINT offset : rr_static_object_offsets(info))
            if (auto* held = static_cast<Ruru_VM_Object*>(rr_load_ptr(info->class_data + offset))) meet(held);
    }
    for (size_t k = 0; k < reached.size(); k++) each_link(reached[k], false, meet);
    look.walked = static_cast<long>(reached.size());

    // Held from outside: more counts than the walk met. What those reach
    // stays reachable with them.
    std::unordered_set<Ruru_VM_Object*> outside;
    std::vector<Ruru_VM_Object*> pending;
    for (Ruru_VM_Object* object : reached)
        if (object->ref_count() > met[object] && outside.insert(object).second) pending.push_back(object);
    while (!pending.empty()) {
        Ruru_VM_Object* object = pending.back();
        pending.pop_back();
        each_link(object, false, [&](Ruru_VM_Object* held) {
            if (outside.insert(held).second) pending.push_back(held);
        });
    }
    long own = 0;
    for (Ruru_VM_Object* object : reached) {
        if (!of_unit(object, unit)) continue;
        if (outside.count(object)) return look;
        own++;
    }
    // An object of the unit that the statics do not reach is held elsewhere.
    if (own != object_uses) return look;

    // Nothing outside reaches the unit: what only the statics hold goes.
    // Each such object is held meanwhile, so that none goes while links
    // to it are still being cut, and so is each namespace (the types of
    // the objects that go may be the last to hold it).
    for (Ruru_Namespace* info : holders) info->add_ref();
    std::vector<Ruru_VM_Object*> unreached;
    for (Ruru_VM_Object* object : reached) {
        if (outside.count(object)) continue;
        object->add_ref();
        unreached.push_back(object);
    }
    for (Ruru_Namespace* info : holders) rr_release_static_objects(info);
    for (Ruru_VM_Object* object : unreached) cut_links(object);
    for (Ruru_VM_Object* object : unreached) object->release();
    for (Ruru_Namespace* info : holders) info->release();
    look.let_go = true;
    return look;
}
