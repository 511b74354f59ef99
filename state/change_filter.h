#pragma once

#include <algorithm>
#include <vector>

namespace zelvane {

// What one page edit changed: the containers on the path to a change
// (`partial`) and the objects changed as a unit (`whole`). An object is known
// by its address together with its type, so a block and its first field, or
// a record and its first member, which share an address, stay two entries.
// Lives on the main thread for one message; inserting allocates.
class ChangeFilter {
public:
    struct ObjectId {
        const void* address = nullptr;
        const void* type = nullptr;

        bool operator==(const ObjectId&) const = default;
    };

    template <class T>
    static ObjectId idOf(const T& object) {
        return {&object, &typeTag<T>};
    }

    void insertWhole(ObjectId id) { insert(whole, id); }
    void insertPartial(ObjectId id) { insert(partial, id); }

    bool includes(ObjectId id) const { return contains(whole, id) || contains(partial, id); }
    bool isWhole(ObjectId id) const { return contains(whole, id); }
    bool empty() const { return whole.empty() && partial.empty(); }

    template <class T>
    bool includes(const T& object) const {
        return includes(idOf(object));
    }
    template <class T>
    bool isWhole(const T& object) const {
        return isWhole(idOf(object));
    }

private:
    // One distinct address per type; not const, so that no linker folds two.
    template <class T>
    static inline char typeTag = 0;

    // An edit touches a handful of objects: a linear search beats a tree.
    static bool contains(const std::vector<ObjectId>& set, ObjectId id) {
        return std::find(set.begin(), set.end(), id) != set.end();
    }
    static void insert(std::vector<ObjectId>& set, ObjectId id) {
        if (!contains(set, id)) set.push_back(id);
    }

    std::vector<ObjectId> partial;
    std::vector<ObjectId> whole;
};

} // namespace zelvane
