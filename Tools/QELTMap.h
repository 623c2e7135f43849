#pragma once
// Small insertion-ordered map: a key array and a value array searched linearly. A lookup of a
// missing key appends it with a default value; removal moves the last entry into the freed place.
#include "Tools/QELTArray.h"

namespace qeltexture {

template <typename K, typename V>
class CQELTMap {
public:
    /// @brief Builds an empty map.
    CQELTMap() : m_Count(0) {}

    /// @brief The value stored under key, appending the key with a default value when absent.
    V& operator[](K key)
    {
        for (unsigned int i = 0; i < m_Count; ++i)
            if (m_Keys[i] == key)
                return m_Values[i];
        const unsigned int index = m_Keys.Append(key);
        m_Values.Append(V());
        if (m_Keys.GetSize() == m_Values.GetSize())
            m_Count = m_Keys.GetSize();
        return m_Values[index];
    }

    /// @brief Index of key, or -1 when absent (nothing is added).
    int Find(const K& key) const
    {
        for (unsigned int i = 0; i < m_Count; ++i)
            if (m_Keys[i] == key)
                return static_cast<int>(i);
        return -1;
    }

    /// @brief True when key is present (nothing is added).
    bool Exists(const K& key) const { return Find(key) >= 0; }

    /// @brief The value under key, or null when absent (nothing is added).
    const V* Get(const K& key) const
    {
        const int i = Find(key);
        return i < 0 ? nullptr : &m_Values[static_cast<unsigned int>(i)];
    }

    /// @brief The value under key, or null when absent (nothing is added).
    V* Get(const K& key)
    {
        const int i = Find(key);
        return i < 0 ? nullptr : &m_Values[static_cast<unsigned int>(i)];
    }

    /// @brief Removes key, moving the last entry into its place; 1 when the key is absent.
    unsigned int Remove(const K& key)
    {
        const int found = Find(key);
        if (found < 0)
            return 1;
        const unsigned int index = static_cast<unsigned int>(found);
        const unsigned int last = m_Count - 1;
        --m_Count;
        if (index != last) {
            m_Keys[index] = m_Keys[last];
            m_Values[index] = m_Values[last];
        }
        m_Keys.RemoveLast();
        m_Values.RemoveLast();
        return 0;
    }

    /// @brief Number of entries.
    unsigned int GetSize() const { return m_Count; }
    /// @brief The keys in insertion order (until a removal).
    const CQELTArray<K>& GetKeys() const { return m_Keys; }
    /// @brief The values, values[i] belonging to keys[i].
    const CQELTArray<V>& GetValues() const { return m_Values; }
    /// @brief The values, values[i] belonging to keys[i].
    CQELTArray<V>& GetValues() { return m_Values; }
    /// @brief Key i (unguarded).
    const K& GetKey(unsigned int i) const { return m_Keys[i]; }
    /// @brief Value i (unguarded).
    V& GetValue(unsigned int i) { return m_Values[i]; }
    /// @brief Value i (unguarded).
    const V& GetValue(unsigned int i) const { return m_Values[i]; }
    /// @brief Removes every entry.
    void Clear()
    {
        m_Keys.Clear();
        m_Values.Clear();
        m_Count = 0;
    }

private:
    CQELTArray<K> m_Keys;
    CQELTArray<V> m_Values;
    unsigned int m_Count;
};

} // namespace qeltexture
