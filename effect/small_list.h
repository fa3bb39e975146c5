/*
 * Stores a list of trivially copyable values either in its own bytes or in one heap block, and the
 * capacity alone tells which: N means inline, more means heap. Element access goes through data(),
 * which makes that choice. Growing moves the values to a new block, while clearing, erasing and
 * resizing downwards change the size alone and leave the capacity for later use. As with a vector,
 * growing invalidates earlier pointers and iterators.
 */
#pragma once
// A list of plain numbers that keeps up to N of them inside itself and the rest on the heap, in 16
// bytes: a large project holds millions of numeric items, most with one value and empty movement
// lists, where a vector's three words and its heap block cost more than the numbers themselves.
// It offers the part of std::vector's interface the items use, and compares with vectors.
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

template <typename T, std::size_t N>
class SmallList {
    // The code uses memcpy, memmove and raw memory and runs no constructors or destructors for the
    // elements, which suits such types only.
    static_assert(std::is_trivially_copyable_v<T>, "values are moved as bytes");
    // With 8-byte pointers this allows one double or two 32-bit values inline; the size and the
    // capacity take the other 8 bytes.
    static_assert(N >= 1 && N * sizeof(T) <= sizeof(T*), "the inline values share the heap pointer's place");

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

    // The union stays unset: with size 0 there is no element to read yet.
    SmallList() noexcept {}
    SmallList(std::initializer_list<T> list) { assign(list.begin(), list.end()); }
    SmallList(size_type count, const T& value) { assign(count, value); }
    // The second template parameter drops this form for types without an iterator category, so (3,
    // 5) on a list of integers means three fives, not a range.
    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    SmallList(Iterator first, Iterator last) {
        assign(first, last);
    }
    SmallList(const std::vector<T>& other) { assign(other.begin(), other.end()); } // NOLINT: as a vector would
    SmallList(const SmallList& other) { assign(other.begin(), other.end()); }
    SmallList(SmallList&& other) noexcept { take(other); }
    ~SmallList() { release(); }

    SmallList& operator=(const SmallList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    SmallList& operator=(SmallList&& other) noexcept {
        if (this != &other) {
            // The own block must go first, because take() overwrites the pointer to it.
            release();
            take(other);
        }
        return *this;
    }
    SmallList& operator=(const std::vector<T>& other) {
        assign(other.begin(), other.end());
        return *this;
    }
    SmallList& operator=(std::initializer_list<T> list) {
        assign(list.begin(), list.end());
        return *this;
    }

    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    void assign(Iterator first, Iterator last) {
        // The range is walked twice, once to count and once to copy, so single-pass iterators do
        // not fit.
        const auto count = static_cast<size_type>(std::distance(first, last));
        // The source may lie inside this list: it is copied before the old block goes.
        if (count > capacity_) {
            // count is above capacity_ and so above N, which makes the new capacity mark a heap
            // block.
            T* block = allocate(count);
            std::copy(first, last, block);
            release();
            heap_ = block;
            capacity_ = static_cast<std::uint32_t>(count);
        } else {
            std::copy(first, last, data());
        }
        size_ = static_cast<std::uint32_t>(count);
    }
    void assign(size_type count, const T& value) {
        // value may refer to an element of this list, which the filling below would overwrite or
        // growing would free.
        const T copy = value;
        clear();
        resize(count, copy);
    }

    bool empty() const noexcept { return size_ == 0; }
    size_type size() const noexcept { return size_; }
    size_type capacity() const noexcept { return capacity_; }

    // Both union members share the same bytes, so the capacity has to be checked before either is
    // read.
    T* data() noexcept { return capacity_ > N ? heap_ : local_; }
    const T* data() const noexcept { return capacity_ > N ? heap_ : local_; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    T& operator[](size_type i) noexcept { return data()[i]; }
    const T& operator[](size_type i) const noexcept { return data()[i]; }
    T& at(size_type i) {
        if (i >= size_) throw std::out_of_range("Effect::SmallList::at");
        return data()[i];
    }
    const T& at(size_type i) const {
        if (i >= size_) throw std::out_of_range("Effect::SmallList::at");
        return data()[i];
    }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size_ - 1]; }
    const T& back() const noexcept { return data()[size_ - 1]; }

    void clear() noexcept { size_ = 0; }
    void reserve(size_type count) {
        if (count > capacity_) grow(count);
    }
    void resize(size_type count) { resize(count, T{}); }
    void resize(size_type count, const T& value) {
        const T copy = value;
        reserve(count);
        // data() is called after reserve(), as growing may have moved the values.
        if (count > size_) std::fill(data() + size_, data() + count, copy);
        size_ = static_cast<std::uint32_t>(count);
    }
    void push_back(const T& value) {
        const T copy = value;
        if (size_ == capacity_) grow(size_ + 1);
        data()[size_++] = copy;
    }
    iterator insert(const_iterator position, const T& value) {
        const T copy = value;
        // Turned into an index before growing, because grow() frees the heap block that position
        // may point into.
        const auto index = static_cast<size_type>(position - begin());
        if (size_ == capacity_) grow(size_ + 1);
        T* at = data() + index;
        // The old and new places overlap, hence memmove: inserting at index 1 of 4 values moves 3
        // of them up by one.
        std::memmove(at + 1, at, (size_ - index) * sizeof(T));
        *at = copy;
        ++size_;
        return at;
    }
    template <typename Iterator, typename = typename std::iterator_traits<Iterator>::iterator_category>
    iterator insert(const_iterator position, Iterator first, Iterator last) {
        const auto index = static_cast<size_type>(position - begin());
        const std::vector<T> added(first, last); // the source may lie inside this list
        if (size_ + added.size() > capacity_) grow(size_ + added.size());
        T* at = data() + index;
        std::memmove(at + added.size(), at, (size_ - index) * sizeof(T));
        std::copy(added.begin(), added.end(), at);
        size_ += static_cast<std::uint32_t>(added.size());
        return at;
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const auto index = static_cast<size_type>(first - begin());
        const auto count = static_cast<size_type>(last - first);
        T* at = data() + index;
        // Closes the gap with the tail: erasing 2 values at index 1 of 5 moves 5 - 1 - 2 = 2
        // values down.
        std::memmove(at, at + count, (size_ - index - count) * sizeof(T));
        size_ -= static_cast<std::uint32_t>(count);
        return at;
    }

    // No implicit conversion: a reference to a vector bound to the list would outlive its copy.
    std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

    // The four-iterator form compares the lengths too, so a list that is a prefix of the other is
    // unequal. Capacity and storage place play no part.
    friend bool operator==(const SmallList& a, const SmallList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const SmallList& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static T* allocate(size_type count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
    // Puts the list back into the inline state but leaves its size, so a caller that goes on using
    // the list must set up the storage and size again.
    void release() noexcept {
        if (capacity_ > N) ::operator delete(heap_);
        capacity_ = N;
    }
    void grow(size_type least) {
        // At least doubling keeps repeated push_back cheap: starting from N = 1 the capacities run
        // 1, 2, 4, 8.
        const size_type count = std::max<size_type>(least, size_type{capacity_} * 2);
        // An allocation that raises leaves the list as it was, since nothing has been changed yet.
        T* block = allocate(count);
        // Must come before release(): until then data() still gives the old storage, inline or
        // heap.
        std::memcpy(block, data(), size_ * sizeof(T));
        release();
        heap_ = block;
        capacity_ = static_cast<std::uint32_t>(count);
    }
    // Copies the inline values or the heap pointer alike as bytes. This list must hold no block of
    // its own by now. Resetting the other list makes it empty and inline, so the block has one
    // owner and is freed once.
    void take(SmallList& other) noexcept {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(SmallList));
        other.capacity_ = N;
        other.size_ = 0;
    }

    union {
        T* heap_;
        T local_[N];
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = N;
};

} // namespace Effect
