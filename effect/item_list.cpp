/*
 * Keeps item pointers behind one word: zero, an own block of pointers, or a tagged pointer to an
 * interned distance table. Changes that need room go through ownBlock, which turns a shared table
 * back into pointers and forgets a cached one before the caller edits the items and then the size.
 * shareLayout goes the other way: it compares the list with the distances from the prototype's
 * layoutTable and on a match frees the block. Several lists may point to one table, so no list
 * writes to it or frees it.
 */
#include "effect/item_list.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

namespace Effect {
namespace {

// The first room of a list: as much as growth would give most effects anyway.
constexpr std::size_t firstRoom = 8;

// Marks a block whose items do not all lie within a table's reach of the list.
const std::int32_t noTableMark = 0;
const std::int32_t* const noTable = &noTableMark;

// Each distinct table once, for the program's life: there are as many as effect classes, and
// items of static prototypes may outlive any other static.
const std::int32_t* internTable(std::vector<std::int32_t> table) {
    static std::mutex* const mutex = new std::mutex;
    static auto* const tables = new std::set<std::vector<std::int32_t>>;
    const std::lock_guard lock(*mutex);
    // An equal table already in the set wins, so equal layouts yield the same pointer. Set nodes
    // stay in place on later inserts, which keeps the returned data valid after the lock is
    // released.
    return tables->insert(std::move(table)).first->data();
}

} // namespace

ItemList::~ItemList() {
    if (!(word_ & sharedTag)) std::free(block());
}

EffectItem* ItemList::at(std::size_t index) const {
    if (index >= size()) throw std::out_of_range("Effect::ItemList::at");
    return (*this)[index];
}

void ItemList::push_back(EffectItem* item) {
    const std::size_t count = size();
    Block& own = ownBlock(count + 1);
    own.items()[count] = item;
    own.size = static_cast<std::uint32_t>(count + 1);
}

void ItemList::pop_back() {
    const std::size_t count = size();
    if (count == 0) return;
    ownBlock(count).size = static_cast<std::uint32_t>(count - 1);
}

void ItemList::resize(std::size_t count) {
    const std::size_t old = size();
    if (count == old) return;
    Block& own = ownBlock(count);
    // Growing from 3 to 5 nulls entries 3 and 4, which may hold leftovers; when shrinking, the
    // range is empty.
    std::fill(own.items() + std::min(old, count), own.items() + count, nullptr);
    own.size = static_cast<std::uint32_t>(count);
}

void ItemList::clear() {
    if (word_ & sharedTag) {
        word_ = 0;
        return;
    }
    if (word_) {
        block()->size = 0;
        block()->table.store(nullptr, std::memory_order_relaxed);
    }
}

void ItemList::reserve(std::size_t count) {
    if (count > capacity()) ownBlock(count);
}

std::size_t ItemList::capacity() const {
    if (word_ & sharedTag) return size();
    return word_ ? block()->capacity : 0;
}

void ItemList::shrink_to_fit() {
    if ((word_ & sharedTag) || !word_ || block()->size == block()->capacity) return;
    const std::size_t count = block()->size;
    if (count == 0) {
        std::free(block());
        word_ = 0;
        return;
    }
    // The block may move, yet a cached table stays right: its distances are measured from the list
    // object, not from the block.
    void* smaller = std::realloc(block(), sizeof(Block) + count * sizeof(EffectItem*));
    if (!smaller) return; // the larger block still serves
    word_ = reinterpret_cast<std::uintptr_t>(smaller);
    block()->capacity = static_cast<std::uint32_t>(count);
}

ItemList::const_iterator ItemList::insert(const_iterator position, std::initializer_list<EffectItem*> items) {
    const std::size_t at = position.index();
    const std::size_t count = size();
    Block& own = ownBlock(count + items.size());
    // Copies from the end because the ranges overlap: inserting 2 items at index 1 of 3 moves
    // entries 1 and 2 to 3 and 4.
    std::copy_backward(own.items() + at, own.items() + count, own.items() + count + items.size());
    std::copy(items.begin(), items.end(), own.items() + at);
    own.size = static_cast<std::uint32_t>(count + items.size());
    return {this, at};
}

ItemList::Block& ItemList::ownBlock(std::size_t room) {
    if (room > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("Effect::ItemList");
    if (word_ && !(word_ & sharedTag) && block()->capacity >= room) {
        block()->table.store(nullptr, std::memory_order_relaxed);
        return *block();
    }
    const std::size_t count = size();
    // Doubling keeps repeated push_back cheap: a full block of 8 asked for 9 gets 16, while a
    // shared list of 3 asked for 4 gets 8.
    std::size_t grownRoom = std::max({room, firstRoom, capacity() * 2});
    grownRoom = std::min<std::size_t>(grownRoom, std::numeric_limits<std::uint32_t>::max());
    auto* grown = static_cast<Block*>(std::malloc(sizeof(Block) + grownRoom * sizeof(EffectItem*)));
    if (!grown) throw std::bad_alloc();
    new (grown) Block{static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(grownRoom), {nullptr}};
    // Reads through the old word_, which resolves distances and pointers alike, so word_ may
    // change only after this loop.
    for (std::size_t i = 0; i < count; ++i) grown->items()[i] = (*this)[i];
    if (!(word_ & sharedTag)) std::free(block());
    word_ = reinterpret_cast<std::uintptr_t>(grown);
    return *grown;
}

const std::int32_t* ItemList::layoutTable() const {
    if (word_ & sharedTag) return table();
    if (!word_) return noTable;
    Block& own = *block();
    if (const auto* known = own.table.load(std::memory_order_acquire)) return known;
    std::vector<std::int32_t> distances;
    distances.reserve(own.size + 1);
    distances.push_back(static_cast<std::int32_t>(own.size));
    const auto from = reinterpret_cast<std::intptr_t>(this);
    const std::int32_t* found = nullptr;
    for (std::size_t i = 0; i < own.size; ++i) {
        const std::intptr_t distance = reinterpret_cast<std::intptr_t>(own.items()[i]) - from;
        // A null entry or a distance beyond 32 bits has no place in a table. The noTable result is
        // cached too, so the scan is not repeated until the list changes.
        if (!own.items()[i] || distance < std::numeric_limits<std::int32_t>::min() ||
            distance > std::numeric_limits<std::int32_t>::max()) {
            found = noTable;
            break;
        }
        distances.push_back(static_cast<std::int32_t>(distance));
    }
    if (!found) found = internTable(std::move(distances));
    own.table.store(found, std::memory_order_release);
    return found;
}

void ItemList::shareLayout(const ItemList& prototype) {
    if (!word_ || (word_ & sharedTag)) return;
    const std::int32_t* shared = prototype.layoutTable();
    Block& own = *block();
    const auto from = reinterpret_cast<std::intptr_t>(this);
    // noTable also starts with a count of 0, so it is ruled out by address before it could match
    // an emptied block.
    bool same = shared != noTable && static_cast<std::size_t>(shared[0]) == own.size;
    for (std::size_t i = 0; same && i < own.size; ++i)
        same = reinterpret_cast<std::intptr_t>(own.items()[i]) - from == shared[i + 1];
    if (!same) {
        shrink_to_fit();
        return;
    }
    std::free(&own);
    // Table entries are 4-byte integers, so the lowest address bit is free for the tag.
    word_ = reinterpret_cast<std::uintptr_t>(shared) | sharedTag;
}

} // namespace Effect
