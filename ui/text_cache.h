// What a canvas keeps of texts it has drawn or measured: the labels show few
// distinct texts, but the score's numbers are new all the time.
#pragma once

#include <cstddef>
#include <map>
#include <utility>

namespace ui {

template <typename Key, typename Value>
class TextCache {
 public:
  // Enough for every number of a long session; past it the cache starts over.
  static constexpr std::size_t kMaxEntries = 256;

  Value* find(const Key& key) {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  Value& put(Key key, Value value) {
    if (entries_.size() >= kMaxEntries) entries_.clear();
    return entries_.emplace(std::move(key), std::move(value)).first->second;
  }

 private:
  std::map<Key, Value> entries_;
};

}  // namespace ui
