// One visitor out of several lambdas, for std::visit over the variants of records.
#pragma once

namespace core {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace core
