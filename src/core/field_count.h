// field_count<T>(): how many fields the aggregate T has, found at compile time by the
// longest brace list T can be built from. Lets a table that must name every field of a
// record check, in a static_assert or a test, that none was left out.
#pragma once

#include <cstddef>

namespace core {
namespace detail {

// Stands for the initializer of any one field.
struct AnyField {
  template <class T>
  operator T() const;
};

template <class T, class... Fields>
constexpr size_t count_fields() {
  if constexpr (requires { T{Fields{}..., AnyField{}}; }) {
    return count_fields<T, Fields..., AnyField>();
  } else {
    return sizeof...(Fields);
  }
}

}  // namespace detail

// The number of fields of the aggregate T (no base classes, no arrays among the fields).
template <class T>
constexpr size_t field_count() {
  return detail::count_fields<T>();
}

}  // namespace core
