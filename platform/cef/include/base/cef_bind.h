// base::Bind of the CEF stand-in: binds every argument of a function or
// method into a closure. The closure keeps a reference to every bound
// reference-counted object (the method's object included); other arguments
// are stored as copies. base::Unretained(p) binds a raw pointer without a
// reference.
#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "include/base/cef_callback.h"
#include "include/cef_base.h"

namespace base {

template <typename T>
struct UnretainedWrapper {
  T* ptr;
};

template <typename T>
UnretainedWrapper<T> Unretained(T* ptr) {
  return {ptr};
}

namespace bind_internal {

template <typename A>
struct Stored {
  using type = A;
};
template <typename T>
struct Stored<T*> {
  using type = std::conditional_t<std::is_base_of_v<CefBaseRefCounted, T>, CefRefPtr<T>, T*>;
};

template <typename T>
T* Unwrap(const CefRefPtr<T>& ref) {
  return ref.get();
}
template <typename T>
T* Unwrap(const UnretainedWrapper<T>& wrapper) {
  return wrapper.ptr;
}
template <typename A>
const A& Unwrap(const A& value) {
  return value;
}

}  // namespace bind_internal

template <typename Functor, typename... Args>
Closure Bind(Functor functor, Args&&... args) {
  using Bound = std::tuple<typename bind_internal::Stored<std::decay_t<Args>>::type...>;
  return Closure([functor, bound = Bound(std::forward<Args>(args)...)]() {
    std::apply([&](const auto&... a) { std::invoke(functor, bind_internal::Unwrap(a)...); }, bound);
  });
}

}  // namespace base
