#pragma once

// A single-threaded cell that allows one exclusive borrow or many shared
// ones; a conflicting borrow is a programming error and stops the process.

#include <string>
#include <string_view>
#include <utility>

#include <zub_base/panic.hpp>

namespace zub_base {

template <class T>
class BorrowCell {
public:
    BorrowCell() = default;
    explicit BorrowCell(T value) : m_value(std::move(value)) {}

    class Shared {
    public:
        explicit Shared(const BorrowCell& cell) : m_cell(&cell) { ++m_cell->m_shared; }
        Shared(const Shared&) = delete;
        ~Shared() { --m_cell->m_shared; }
        const T& operator*() const { return m_cell->m_value; }
        const T* operator->() const { return &m_cell->m_value; }

    private:
        const BorrowCell* m_cell;
    };

    class Exclusive {
    public:
        explicit Exclusive(BorrowCell& cell) : m_cell(&cell) { m_cell->m_exclusive = true; }
        Exclusive(const Exclusive&) = delete;
        ~Exclusive() { m_cell->m_exclusive = false; }
        T& operator*() const { return m_cell->m_value; }
        T* operator->() const { return &m_cell->m_value; }

    private:
        BorrowCell* m_cell;
    };

    Shared borrow(std::string_view what) const
    {
        if (m_exclusive)
            fatal("zub", std::string(what) + " is already borrowed exclusively");
        return Shared(*this);
    }

    Exclusive borrow_mut(std::string_view what)
    {
        if (m_exclusive || m_shared)
            fatal("zub", std::string(what) + " is already borrowed");
        return Exclusive(*this);
    }

    bool is_borrowed_exclusively() const { return m_exclusive; }

    // For loans that outlive a scope: the caller pairs them.
    T& acquire(std::string_view what)
    {
        if (m_exclusive || m_shared)
            fatal("zub", std::string(what) + " is already borrowed");
        m_exclusive = true;
        return m_value;
    }
    T& loaned() { return m_value; }
    void release() { m_exclusive = false; }

private:
    T m_value {};
    mutable int m_shared = 0;
    bool m_exclusive = false;
};

} // namespace zub_base
