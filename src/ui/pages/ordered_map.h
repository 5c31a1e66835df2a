#pragma once
// A small map that iterates in the order its entries were added: the window's maps of widgets by
// key (device cards, preset buttons, palette tabs, effect sliders) are read in build order. Keys
// are unique; adding an existing key replaces its value in place. Lookup is linear: these maps
// hold a few dozen entries at most.
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brilvane {

template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  V& insert(std::string key, V value) {
    if (V* existing = find(key)) return *existing = std::move(value);
    entries_.emplace_back(std::move(key), std::move(value));
    return entries_.back().second;
  }
  V* find(std::string_view key) {
    for (auto& entry : entries_)
      if (entry.first == key) return &entry.second;
    return nullptr;
  }
  const V* find(std::string_view key) const { return const_cast<OrderedMap*>(this)->find(key); }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  V& at(std::string_view key) {
    if (V* value = find(key)) return *value;
    throw std::out_of_range("no entry " + std::string(key));
  }
  const V& at(std::string_view key) const { return const_cast<OrderedMap*>(this)->at(key); }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
  }

 private:
  std::vector<Entry> entries_;
};

}  // namespace brilvane
