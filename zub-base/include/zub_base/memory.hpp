#pragma once

// Fresh memory costs a page fault the first time each of its pages is
// written, and on some machines a fault costs far more than the write. A
// buffer that is about to be filled can have its pages made present at once.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace zub_base::memory {

// Makes the whole pages inside [data, data + size) present and writable, as
// writing to them would, without changing what they hold. A hint: where the
// system cannot, nothing happens.
void prefault(void* data, std::size_t size);

// Asks for the memory inside [data, data + size) to be backed by large pages
// where the system offers them on request: one fault then brings in what would
// otherwise take hundreds. Only whole large pages inside the range are asked
// for; a hint, like prefault.
void prefer_large_pages(void* data, std::size_t size);

// Before appending to a vector that grows to a large size: a full vector
// doubles its room at once, and the room about to be written is made present
// a stretch at a time.
template <class T>
void make_room(std::vector<T>& v)
{
    constexpr std::size_t STRETCH = std::max<std::size_t>(1, (std::size_t { 1 } << 18) / sizeof(T));
    if (v.size() == v.capacity()) {
        // Present before the elements move in, so that moving them faults nothing.
        std::vector<T> bigger;
        bigger.reserve(std::max<std::size_t>(16, v.capacity() * 2));
        prefer_large_pages(bigger.data(), bigger.capacity() * sizeof(T));
        prefault(bigger.data(), std::min(bigger.capacity(), v.size() + STRETCH) * sizeof(T));
        bigger.insert(bigger.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
        v.swap(bigger);
    } else if (v.size() % STRETCH == 0) {
        prefault(v.data() + v.size(), std::min(STRETCH, v.capacity() - v.size()) * sizeof(T));
    }
}

} // namespace zub_base::memory
