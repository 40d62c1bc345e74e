// hxList: the growable array of the whole system. Elements are kept by value and in order;
// the capacity grows one granularity step at a time (never by doubling) to keep memory tight.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <utility>

template <typename T>
class hxList {
public:
    typedef int CompareFunc(const T* a, const T* b);

    static constexpr int DEFAULT_GRANULARITY = 16;

    hxList() = default;
    hxList(const hxList& other) { CopyFrom(other); }
    ~hxList() { Clear(); }

    hxList& operator=(const hxList& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }

    int Num() const { return num; }
    // Capacity in elements; Allocated() gives it in bytes.
    int NumAllocated() const { return size; }
    int GetGranularity() const { return granularity; }

    size_t Allocated() const { return static_cast<size_t>(size) * sizeof(T); }
    size_t Size() const { return sizeof(hxList<T>) + Allocated(); }

    T& operator[](int index) {
        assert(index >= 0 && index < num);
        return list[index];
    }
    const T& operator[](int index) const {
        assert(index >= 0 && index < num);
        return list[index];
    }

    T* Ptr() { return list; }
    const T* Ptr() const { return list; }

    void SetGranularity(int newGranularity) {
        granularity = newGranularity;
        if (list != nullptr && newGranularity > 0) {
            // num rounded up onto the new grid; an empty list lets its block go
            const int64_t target = (static_cast<int64_t>(num) + newGranularity - 1) / newGranularity * newGranularity;
            if (target != size) Resize(static_cast<int>(target));
        }
    }

    void Resize(int newSize) {
        if (newSize <= 0) {
            Clear();
            return;
        }
        if (newSize == size) return;
        T* old = list;
        size = newSize;
        if (size < num) num = size;
        list = new T[size];
        for (int i = 0; i < num; i++) list[i] = std::move(old[i]);
        delete[] old;
    }

    // With resize the storage becomes exactly newNum elements (none for 0 or less), keeping
    // the first of them; without it the storage only grows, and then to exactly newNum.
    void SetNum(int newNum, bool resize = true) {
        if (resize || newNum > size) Resize(newNum);
        num = newNum > 0 ? newNum : 0;
    }

    void Clear() {
        delete[] list;
        list = nullptr;
        num = 0;
        size = 0;
    }

    // Deletes the objects behind the pointers; only for lists of owning pointers.
    void DeleteAll() requires std::is_pointer_v<T> {
        for (int i = 0; i < num; i++) {
            delete list[i];
            list[i] = nullptr;
        }
        Clear();
    }

    int Append(const T& element) {
        if (num == size && Holds(&element)) return Append(T(element));  // growth frees the old block
        Grow();
        list[num] = element;
        return num++;
    }

    int Insert(const T& element, int index) {
        if (Holds(&element)) return Insert(T(element), index);  // shifting moves the source
        Grow();
        index = std::clamp(index, 0, num);
        for (int i = num; i > index; i--) list[i] = std::move(list[i - 1]);
        num++;
        list[index] = element;
        return index;
    }

    int FindIndex(const T& element) const {
        for (int i = 0; i < num; i++) {
            if (list[i] == element) return i;
        }
        return -1;
    }

    bool RemoveIndex(int index) {
        if (index < 0 || index >= num) return false;
        num--;
        for (int i = index; i < num; i++) list[i] = std::move(list[i + 1]);
        return true;
    }

    bool Remove(const T& element) { return RemoveIndex(FindIndex(element)); }

    // Not stable. qsort may only move elements bytewise, so types that point into
    // themselves (strings with an inline buffer) are sorted by std::sort instead.
    void Sort(CompareFunc* compare) {
        if (list == nullptr || num < 2) return;
        if constexpr (std::is_trivially_copyable_v<T>) {
            CompareFunc* saved = activeCompare;
            activeCompare = compare;
            qsort(list, static_cast<size_t>(num), sizeof(T), CompareThunk);
            activeCompare = saved;
        } else {
            std::sort(list, list + num, [compare](const T& a, const T& b) { return compare(&a, &b) < 0; });
        }
    }

private:
    int num = 0;
    int size = 0;
    int granularity = DEFAULT_GRANULARITY;
    T* list = nullptr;

    static inline CompareFunc* activeCompare = nullptr;

    static int CompareThunk(const void* a, const void* b) {
        return activeCompare(static_cast<const T*>(a), static_cast<const T*>(b));
    }

    bool Holds(const T* p) const {
        return list != nullptr && std::less_equal<const T*>()(list, p) && std::less<const T*>()(p, list + size);
    }

    // Growth at the start of Append and Insert: one granularity step, back onto the grid.
    void Grow() {
        if (list == nullptr) Resize(granularity);
        if (num == size) {
            if (granularity <= 0) granularity = DEFAULT_GRANULARITY;
            int newSize = size + granularity;
            Resize(newSize - newSize % granularity);
        }
    }

    void CopyFrom(const hxList& other) {
        num = other.num;
        size = other.size;
        granularity = other.granularity;
        list = nullptr;
        if (size != 0) {
            list = new T[size];
            for (int i = 0; i < num; i++) list[i] = other.list[i];
        }
    }
};
