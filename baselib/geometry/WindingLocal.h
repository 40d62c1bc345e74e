// Working arrays of the winding operations: on the stack up to a fixed size, on the heap
// only for windings beyond it.
#pragma once

#include <memory>

template <typename T, int N>
class hxWindingScratch {
public:
    explicit hxWindingScratch(int n) {
        if (n > N) {
            heap.reset(new T[n]);
            ptr = heap.get();
        }
    }
    hxWindingScratch(const hxWindingScratch&) = delete;
    hxWindingScratch& operator=(const hxWindingScratch&) = delete;

    T& operator[](int index) { return ptr[index]; }
    const T& operator[](int index) const { return ptr[index]; }
    T* Data() { return ptr; }

private:
    T local[N];
    std::unique_ptr<T[]> heap;
    T* ptr = local;
};
