#pragma once
// Growable array of value elements: capacity 16 at first, growth to the larger of the request and
// twice the capacity, deep copies, removal by moving the later elements down.
#include <cstddef>
#include <new>

namespace qeltexture {

template <typename T>
class CQELTArray {
public:
    /// @brief Builds an empty array with storage for 16 default-constructed elements.
    CQELTArray() : m_Size(0), m_Capacity(16), m_pArray(new (std::nothrow) T[16]())
    {
        if (!m_pArray)
            m_Capacity = 0;
    }

    /// @brief Builds a deep copy of other, with the same size and capacity.
    CQELTArray(const CQELTArray& other) : m_Size(0), m_Capacity(0), m_pArray(nullptr)
    {
        m_pArray = new (std::nothrow) T[other.m_Capacity ? other.m_Capacity : 1]();
        if (!m_pArray)
            return;
        m_Capacity = other.m_Capacity ? other.m_Capacity : 1;
        m_Size = other.m_Size;
        for (unsigned int i = 0; i < m_Size; ++i)
            m_pArray[i] = other.m_pArray[i];
    }

    /// @brief Destroys every element of the storage.
    virtual ~CQELTArray() { delete[] m_pArray; }

    /// @brief Replaces this array by a deep copy of other.
    CQELTArray& operator=(const CQELTArray& other)
    {
        Copy(other);
        return *this;
    }

    /// @brief Replaces this array by a deep copy of other (size and capacity taken from it).
    template <typename U>
    void Copy(const CQELTArray<U>& other)
    {
        if (static_cast<const void*>(&other) == static_cast<const void*>(this))
            return;
        const unsigned int capacity = other.GetCapacity() ? other.GetCapacity() : 1;
        T* fresh = new (std::nothrow) T[capacity]();
        if (!fresh)
            return;
        for (unsigned int i = 0; i < other.GetSize(); ++i)
            fresh[i] = other[i];
        delete[] m_pArray;
        m_pArray = fresh;
        m_Capacity = capacity;
        m_Size = other.GetSize();
    }

    /// @brief Grows the storage to at least n elements (at least twice the capacity); 0 on success.
    unsigned int SetCapacity(unsigned int n)
    {
        if (n <= m_Capacity)
            return 0;
        unsigned long long grown = 2ull * m_Capacity;
        if (grown < n)
            grown = n;
        if (grown > 0xFFFFFFFFull)
            grown = 0xFFFFFFFFull;
        T* fresh = new (std::nothrow) T[static_cast<size_t>(grown)]();
        if (!fresh)
            return 1;
        for (unsigned int i = 0; i < m_Size; ++i)
            fresh[i] = m_pArray[i];
        delete[] m_pArray;
        m_pArray = fresh;
        m_Capacity = static_cast<unsigned int>(grown);
        return 0;
    }

    /// @brief Appends a copy of value; returns the new element's index (the old size).
    unsigned int Append(const T& value)
    {
        const unsigned int index = m_Size;
        if (m_Size + 1 > m_Capacity) {
            // The value may be an element of this array: copy it before the storage moves.
            const T copy(value);
            if (SetCapacity(m_Size + 1) != 0)
                return index;
            ++m_Size;
            m_pArray[index] = copy;
            return index;
        }
        ++m_Size;
        if (&value != &m_pArray[index])
            m_pArray[index] = value;
        return index;
    }

    /// @brief Removes the element at index, moving the later ones down; 1 when the index is not in use.
    virtual unsigned int Remove(unsigned int index)
    {
        if (m_Size == 0 || index >= m_Size)
            return 1;
        if (index == m_Size - 1)
            return RemoveLast();
        --m_Size;
        for (unsigned int i = index; i < m_Size; ++i)
            m_pArray[i] = m_pArray[i + 1];
        return 0;
    }

    /// @brief Drops the last element from the used range; 1 when the array is empty.
    virtual unsigned int RemoveLast()
    {
        if (m_Size == 0)
            return 1;
        --m_Size;
        return 0;
    }

    /// @brief Element i (unguarded).
    T& operator[](unsigned int i) { return m_pArray[i]; }
    /// @brief Element i (unguarded).
    const T& operator[](unsigned int i) const { return m_pArray[i]; }
    /// @brief Number of elements in use.
    unsigned int GetSize() const { return m_Size; }
    /// @brief Number of elements allocated.
    unsigned int GetCapacity() const { return m_Capacity; }
    /// @brief Sets the number of elements in use, growing the storage when needed (0 empties).
    void SetSize(unsigned int n)
    {
        if (n > m_Capacity && SetCapacity(n) != 0)
            return;
        m_Size = n;
    }
    /// @brief Empties the array (the storage stays).
    void Clear() { m_Size = 0; }
    /// @brief The element storage.
    T* GetData() { return m_pArray; }
    /// @brief The element storage.
    const T* GetData() const { return m_pArray; }

private:
    unsigned int m_Size;
    unsigned int m_Capacity;
    T* m_pArray;
};

} // namespace qeltexture
