#pragma once
// A set that keeps insertion order and adds, finds and removes in constant time: the engine's registries of live
// objects, which are walked in creation order and lose members one at a time.
#include <iterator>
#include <list>
#include <unordered_map>

namespace korel::detail {

template <class T>
class OrderedSet {
public:
    using const_iterator = typename std::list<T>::const_iterator;

    // Adding a member again keeps its first place.
    void push_back(const T& value)
    {
        if (m_index.count(value)) return;
        m_items.push_back(value);
        m_index.emplace(value, std::prev(m_items.end()));
    }
    bool erase(const T& value)
    {
        auto it = m_index.find(value);
        if (it == m_index.end()) return false;
        m_items.erase(it->second);
        m_index.erase(it);
        return true;
    }
    bool contains(const T& value) const { return m_index.count(value) != 0; }
    const T& back() const { return m_items.back(); }
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    void clear()
    {
        m_items.clear();
        m_index.clear();
    }
    // Iterators stay valid while other members are added or removed.
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

private:
    std::list<T> m_items;
    std::unordered_map<T, typename std::list<T>::iterator> m_index;
};

}  // namespace korel::detail
