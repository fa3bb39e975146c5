#pragma once
// An effect's parameters in their order, as a list of item pointers that neither owns its items
// nor is owned by them. The items of a built-in effect are members of the effect, so every
// instance of a class finds them at the same distances from its list: such an instance shares
// one table of those distances, kept for the program's life, instead of holding a block of
// pointers of its own (a large project holds hundreds of thousands of effects). Any change to a
// shared list gives it a block of its own first. It offers the part of std::vector's interface
// the effects use; elements are read by value.
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace Effect {

class EffectItem;

class ItemList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = EffectItem*;
        using difference_type = std::ptrdiff_t;
        using pointer = EffectItem* const*;
        using reference = EffectItem*;

        const_iterator() = default;
        const_iterator(const ItemList* list, std::size_t index) : list_(list), index_(index) {}
        EffectItem* operator*() const { return (*list_)[index_]; }
        EffectItem* operator[](difference_type n) const { return (*list_)[index_ + n]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) { return {list_, index_++}; }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) { return {list_, index_--}; }
        const_iterator& operator+=(difference_type n) {
            index_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            index_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const_iterator a, const_iterator b) { return a.index_ == b.index_; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.index_ <=> b.index_; }
        std::size_t index() const { return index_; }

    private:
        const ItemList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = EffectItem*;
    using size_type = std::size_t;

    ItemList() noexcept = default;
    // A list's distances are its own: it is never copied or moved.
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList();

    std::size_t size() const {
        if (word_ & sharedTag) return static_cast<std::size_t>(table()[0]);
        return word_ ? block()->size : 0;
    }
    bool empty() const { return size() == 0; }
    EffectItem* operator[](std::size_t index) const {
        if (word_ & sharedTag)
            return reinterpret_cast<EffectItem*>(reinterpret_cast<std::intptr_t>(this) + table()[index + 1]);
        return block()->items()[index];
    }
    // Throws std::out_of_range past the end.
    EffectItem* at(std::size_t index) const;
    EffectItem* front() const { return (*this)[0]; }
    EffectItem* back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void push_back(EffectItem* item);
    void pop_back();
    // Entries added are null.
    void resize(std::size_t count);
    void clear();
    void reserve(std::size_t count);
    std::size_t capacity() const;
    void shrink_to_fit();
    const_iterator insert(const_iterator position, std::initializer_list<EffectItem*> items);

    // Shares the table of the prototype's list (an effect of the same class) when this list's
    // items lie at the same distances from it as the prototype's from its own; otherwise the list
    // keeps a block of its own, no larger than its items.
    void shareLayout(const ItemList& prototype);
    bool sharesLayout() const { return (word_ & sharedTag) != 0; }

private:
    // A list's own items: the count, the room, the table of a prototype's list once asked for, then
    // the pointers.
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
        // None yet, a table (the count, then one distance per item) or noTable. Written when an
        // instance first asks for it, possibly on several reading threads at once, all writing the
        // same; a change to the list clears it.
        std::atomic<const std::int32_t*> table;
        EffectItem** items() { return reinterpret_cast<EffectItem**>(this + 1); }
    };
    static constexpr std::uintptr_t sharedTag = 1;

    // The shared table: the count, then the distance of each item from the list.
    const std::int32_t* table() const { return reinterpret_cast<const std::int32_t*>(word_ & ~sharedTag); }
    Block* block() const { return reinterpret_cast<Block*>(word_); }
    // The table of this list's items (shared or made now and kept for the program's life); none
    // when an item lies out of a table's reach.
    const std::int32_t* layoutTable() const;
    // The list's own block with room for `room` items, made from the shared table where there is
    // one; the table cached in the block is forgotten, as the list is about to change.
    Block& ownBlock(std::size_t room);

    // 0: no items; a Block* of our own; a shared table with sharedTag set.
    std::uintptr_t word_ = 0;
};

} // namespace Effect
