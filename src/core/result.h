// Result<T>: the return type of every internal operation that can fail. It holds either
// a value or an Error whose message is a sentence fit to show the user as it stands.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

// A failure: one user-facing sentence ("Can't open “main.rs”: permission denied.").
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

inline Error err(std::string message) {
  return Error{std::move(message)};
}

// The failure of work that ran out of memory.
inline Error out_of_memory() {
  return Error{"There isn't enough memory left."};
}

// A value of T, or an Error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(data_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  T value_or(T fallback) const& { return ok() ? std::get<0>(data_) : std::move(fallback); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(data_);
  }
  const std::string& message() const { return error().message; }

 private:
  std::variant<T, Error> data_;
};

// Success without a value, or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const {
    assert(!ok_);
    return error_;
  }
  const std::string& message() const { return error().message; }

 private:
  Error error_;
  bool ok_ = true;
};

// Propagates the error of a Result expression out of a function that returns a Result.
#define ORV_TRY(expr)                                          \
  do {                                                         \
    auto&& orv_try_result_ = (expr);                           \
    if (!orv_try_result_.ok()) return orv_try_result_.error(); \
  } while (0)
