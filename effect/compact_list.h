#pragma once
// A list of plain numbers in one word: empty lists cost no block, and a list of one small number
// (an int) keeps it inside the word. Every numeric item of a large project holds three such lists,
// nearly all of them empty or of one value, so a word instead of a vector's three (or an inline
// list's two) is most of what the item weighs. It offers the part of std::vector's interface the
// items use, and compares with vectors. A list may carry one extra record of its owner's (Extra,
// owned by the list): it lives behind the list's block, so that an owner that seldom has one pays
// no word for it. Copies and moves of such a list carry the values only; each keeps its extra.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace Effect {

template <typename Extra>
struct CompactListHeader {
    std::uint32_t size;
    std::uint32_t capacity;
    Extra* extra;
};
template <>
struct CompactListHeader<void> {
    std::uint32_t size;
    std::uint32_t capacity;
};

template <typename T, typename Extra = void>
class CompactList {
    static_assert(std::is_trivially_copyable_v<T>, "values are moved as bytes");
    static_assert(alignof(T) <= 8, "the values follow an eight-byte header");

    // Whether one value fits beside the tag byte in the word.
    static constexpr bool holdsOneInside = sizeof(T) <= 4 && alignof(T) <= 4;
    static constexpr std::size_t insideOffset = 4;

    static constexpr bool hasExtra = !std::is_void_v<Extra>;
    using Header = CompactListHeader<Extra>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    CompactList() noexcept { setEmpty(); }
    CompactList(std::initializer_list<T> list) : CompactList() { assign(list.begin(), list.end()); }
    CompactList(size_type count, const T& value) : CompactList() { assign(count, value); }
    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    CompactList(Iterator first, Iterator last) : CompactList() {
        assign(first, last);
    }
    CompactList(const std::vector<T>& other) : CompactList() { // NOLINT: as a vector would
        assign(other.begin(), other.end());
    }
    CompactList(const CompactList& other) : CompactList() { assign(other.begin(), other.end()); }
    CompactList(CompactList&& other) noexcept(!hasExtra) {
        if constexpr (hasExtra) {
            setEmpty();
            assign(other.begin(), other.end());
        } else {
            take(other);
        }
    }
    ~CompactList() { release(); }

    CompactList& operator=(const CompactList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    CompactList& operator=(CompactList&& other) noexcept(!hasExtra) {
        if constexpr (hasExtra) {
            if (this != &other) assign(other.begin(), other.end());
        } else if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    CompactList& operator=(const std::vector<T>& other) {
        assign(other.begin(), other.end());
        return *this;
    }
    CompactList& operator=(std::initializer_list<T> list) {
        assign(list.begin(), list.end());
        return *this;
    }

    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    void assign(Iterator first, Iterator last) {
        const auto count = static_cast<size_type>(std::distance(first, last));
        // The source may lie inside this list: it is copied before the old block goes.
        if (count > capacity()) {
            Header* block = allocate(count);
            std::copy(first, last, values(block));
            moveExtra(block);
            release();
            setBlock(block);
        } else {
            std::copy(first, last, data());
        }
        setSize(count);
    }
    void assign(size_type count, const T& value) {
        const T copy = value;
        clear();
        resize(count, copy);
    }

    bool empty() const noexcept { return size() == 0; }
    size_type size() const noexcept {
        if (inside()) return static_cast<size_type>(word_[0] >> 1);
        const Header* block = this->block();
        return block ? block->size : 0;
    }
    size_type capacity() const noexcept {
        if (inside()) return 1;
        const Header* block = this->block();
        return block ? block->capacity : 0;
    }

    T* data() noexcept { return const_cast<T*>(static_cast<const CompactList*>(this)->data()); }
    const T* data() const noexcept {
        if (inside()) return std::launder(reinterpret_cast<const T*>(word_ + insideOffset));
        const Header* block = this->block();
        return block ? values(block) : nullptr;
    }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    T& operator[](size_type i) noexcept { return data()[i]; }
    const T& operator[](size_type i) const noexcept { return data()[i]; }
    T& at(size_type i) {
        if (i >= size()) throw std::out_of_range("Effect::CompactList::at");
        return data()[i];
    }
    const T& at(size_type i) const {
        if (i >= size()) throw std::out_of_range("Effect::CompactList::at");
        return data()[i];
    }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size() - 1]; }
    const T& back() const noexcept { return data()[size() - 1]; }

    void clear() noexcept { setSize(0); }
    void reserve(size_type count) {
        if (count > capacity()) grow(count);
    }
    void resize(size_type count) { resize(count, T{}); }
    void resize(size_type count, const T& value) {
        const T copy = value;
        const size_type old = size();
        reserve(count);
        if (count > old) std::fill(data() + old, data() + count, copy);
        setSize(count);
    }
    void push_back(const T& value) {
        const T copy = value;
        const size_type old = size();
        if (old == capacity()) grow(old + 1);
        data()[old] = copy;
        setSize(old + 1);
    }
    iterator insert(const_iterator position, const T& value) {
        const T copy = value;
        const auto index = static_cast<size_type>(position - begin());
        const size_type old = size();
        if (old == capacity()) grow(old + 1);
        T* at = data() + index;
        std::memmove(static_cast<void*>(at + 1), at, (old - index) * sizeof(T));
        *at = copy;
        setSize(old + 1);
        return at;
    }
    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    iterator insert(const_iterator position, Iterator first, Iterator last) {
        const auto index = static_cast<size_type>(position - begin());
        const std::vector<T> added(first, last); // the source may lie inside this list
        const size_type old = size();
        if (old + added.size() > capacity()) grow(old + added.size());
        T* at = data() + index;
        std::memmove(static_cast<void*>(at + added.size()), at, (old - index) * sizeof(T));
        std::copy(added.begin(), added.end(), at);
        setSize(old + added.size());
        return at;
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const auto index = static_cast<size_type>(first - begin());
        const auto count = static_cast<size_type>(last - first);
        const size_type old = size();
        T* values = data();
        // Element by element: a block copy here made the compiler warn of sizes the list never has.
        for (size_type i = index; i + count < old; ++i) values[i] = values[i + count];
        setSize(old - count);
        return data() + index;
    }

    // The extra record, none until made.
    Extra* extra() const noexcept requires hasExtra {
        const Header* block = inside() ? nullptr : this->block();
        return block ? block->extra : nullptr;
    }
    // The extra record, made (value-initialised) when there is none; the values stay.
    std::add_lvalue_reference_t<Extra> makeExtra() requires hasExtra {
        if (inside() || !block()) grow(std::max<size_type>(size(), 1));
        Header* block = this->block();
        if (!block->extra) block->extra = new Extra();
        return *block->extra;
    }
    void dropExtra() noexcept requires hasExtra {
        if (inside() || !block()) return;
        delete block()->extra;
        block()->extra = nullptr;
    }

    // No implicit conversion: a reference to a vector bound to the list would outlive its copy.
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const CompactList& a, const CompactList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    template <typename OtherExtra>
    friend bool operator==(const CompactList& a,
                           const CompactList<T, OtherExtra>& b) requires(!std::is_same_v<Extra, OtherExtra>) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const CompactList& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // The word holds either a block's address (its low bit clear, null when there is none) or,
    // for small values, a tag byte (low bit set, the next bit the size) with the value beside it.
    // It is read and written as bytes, which may alias the value stored beside the tag.
    bool inside() const noexcept { return holdsOneInside && (word_[0] & 1) != 0; }
    Header* block() const noexcept {
        Header* block;
        std::memcpy(&block, word_, sizeof block);
        return block;
    }
    static T* values(const Header* block) noexcept {
        return reinterpret_cast<T*>(const_cast<char*>(reinterpret_cast<const char*>(block)) + sizeof(Header));
    }
    static Header* allocate(size_type count) {
        auto* block = static_cast<Header*>(::operator new(sizeof(Header) + count * sizeof(T)));
        block->size = 0;
        block->capacity = static_cast<std::uint32_t>(count);
        if constexpr (hasExtra) block->extra = nullptr;
        return block;
    }
    void setEmpty() noexcept {
        std::memset(word_, 0, sizeof word_);
        if (holdsOneInside) word_[0] = 1;
    }
    void setBlock(Header* block) noexcept { std::memcpy(word_, &block, sizeof block); }
    void setSize(size_type count) noexcept {
        if (inside())
            word_[0] = count ? 3 : 1;
        else if (Header* block = this->block())
            block->size = static_cast<std::uint32_t>(count);
    }
    // Hands the extra record to the block about to replace this list's.
    void moveExtra(Header* to) noexcept {
        if constexpr (hasExtra) {
            if (inside() || !block()) return;
            to->extra = block()->extra;
            block()->extra = nullptr;
        }
    }
    void release() noexcept {
        if constexpr (hasExtra)
            if (!inside() && block()) delete block()->extra;
        if (!inside()) ::operator delete(block());
        setEmpty();
    }
    void grow(size_type least) {
        const size_type count = std::max<size_type>(least, capacity() * 2);
        Header* block = allocate(count);
        const size_type old = size();
        if (old) std::memcpy(static_cast<void*>(values(block)), data(), old * sizeof(T));
        moveExtra(block);
        release();
        setBlock(block);
        setSize(old);
    }
    void take(CompactList& other) noexcept {
        std::memcpy(word_, other.word_, sizeof word_);
        other.setEmpty();
    }

    alignas(8) unsigned char word_[8];
};

} // namespace Effect
