// The child list of every navigator object: an ordered list of pointers with a count. The list
// never owns what its entries point to; destroying it frees only its own nodes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>

template <typename T>
class VhCListWrapper {
 public:
  using Container = std::list<T>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;

  std::int32_t GetCount() const { return static_cast<std::int32_t>(m_items.size()); }
  bool IsEmpty() const { return m_items.empty(); }
  void AddTail(const T& item) { m_items.push_back(item); }
  void AddHead(const T& item) { m_items.push_front(item); }
  // Removes every entry equal to `item`; the number removed.
  std::int32_t RemoveAll(const T& item) {
    const auto before = m_items.size();
    m_items.remove(item);
    return static_cast<std::int32_t>(before - m_items.size());
  }
  // Removes the first `count` entries equal to `item` (all of them when the list holds no more):
  // the search ends when they are found, so taking a long list's entries off its front one at a
  // time stays linear in all. The number removed.
  std::int32_t RemoveEntries(const T& item, std::int32_t count) {
    std::int32_t removed = 0;
    for (auto it = m_items.begin(); removed < count && it != m_items.end();) {
      if (*it == item) {
        it = m_items.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    return removed;
  }
  void RemoveAll() { m_items.clear(); }
  bool Contains(const T& item) const {
    return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
  }
  // The entry at a 0-based position; a default value outside the list.
  T GetAt(std::int32_t index) const {
    if (index < 0 || index >= GetCount()) return T{};
    auto it = m_items.begin();
    std::advance(it, index);
    return *it;
  }
  T GetHead() const { return m_items.empty() ? T{} : m_items.front(); }
  T GetTail() const { return m_items.empty() ? T{} : m_items.back(); }

  iterator begin() { return m_items.begin(); }
  iterator end() { return m_items.end(); }
  const_iterator begin() const { return m_items.begin(); }
  const_iterator end() const { return m_items.end(); }

 private:
  Container m_items;
};
