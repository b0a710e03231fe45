// A cache that keeps what was used last within a byte budget: each value is stored
// with its size, a lookup marks it used, and storing past the budget drops the least
// recently used values until the rest fits. The newest value always stays, even when
// it alone is over the budget, so that a large picture is not decoded again on every
// frame. Each key is stored once, in its entry; the index refers to it. Not thread-safe:
// one thread owns each cache.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace gui {

// Values of type V by key (a string unless given), least recently used dropped first.
template <class V, class K = std::string, class Hash = std::hash<K>>
class LruCache {
 public:
  explicit LruCache(size_t budget_bytes) : budget_(budget_bytes) {}

  // The value under `key`, marked used; null when there is none.
  V* get(const K& key) {
    auto it = index_.find(std::cref(key));
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }
  // Stores `value` as the most recently used, replacing what `key` held.
  V& put(const K& key, V value, size_t bytes) {
    erase(key);
    order_.push_front({key, std::move(value), bytes});
    index_.emplace(std::cref(order_.front().key), order_.begin());
    bytes_ += bytes;
    trim();
    return order_.front().value;
  }
  bool erase(const K& key) {
    auto it = index_.find(std::cref(key));
    if (it == index_.end()) return false;
    const auto entry = it->second;
    bytes_ -= entry->bytes;
    index_.erase(it);
    order_.erase(entry);
    return true;
  }
  // Drops every value for which `drop(value)` holds.
  template <class Pred>
  void erase_if(Pred drop) {
    for (auto it = order_.begin(); it != order_.end();) {
      if (!drop(std::as_const(it->value))) {
        ++it;
        continue;
      }
      bytes_ -= it->bytes;
      index_.erase(std::cref(it->key));
      it = order_.erase(it);
    }
  }
  void clear() {
    order_.clear();
    index_.clear();
    bytes_ = 0;
  }
  void set_budget(size_t bytes) {
    budget_ = bytes;
    trim();
  }
  size_t budget() const { return budget_; }
  size_t bytes() const { return bytes_; }
  size_t size() const { return order_.size(); }

 private:
  struct Entry {
    K key;
    V value;
    size_t bytes;
  };
  void trim() {
    while (bytes_ > budget_ && order_.size() > 1) {
      Entry& last = order_.back();
      bytes_ -= last.bytes;
      index_.erase(std::cref(last.key));
      order_.pop_back();
    }
  }

  size_t budget_;
  size_t bytes_ = 0;
  using KeyRef = std::reference_wrapper<const K>;
  struct RefHash {
    size_t operator()(KeyRef k) const { return Hash{}(k.get()); }
  };
  struct RefEqual {
    bool operator()(KeyRef a, KeyRef b) const { return a.get() == b.get(); }
  };

  std::list<Entry> order_;  // most recently used first
  std::unordered_map<KeyRef, typename std::list<Entry>::iterator, RefHash, RefEqual> index_;
};

}  // namespace gui
