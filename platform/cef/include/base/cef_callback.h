// Callbacks of the CEF stand-in's base library.
#pragma once

#include <functional>
#include <utility>

namespace base {

template <typename Signature>
class Callback;

template <typename R, typename... Args>
class Callback<R(Args...)> {
 public:
  Callback() = default;
  explicit Callback(std::function<R(Args...)> run) : run_(std::move(run)) {}

  // Calls the stored function. A default-constructed or Reset callback holds none, and
  // std::function then throws std::bad_function_call, so test is_null first.
  R Run(Args... args) const { return run_(std::forward<Args>(args)...); }
  bool is_null() const { return !run_; }
  void Reset() { run_ = nullptr; }

 private:
  std::function<R(Args...)> run_;
};

// The form that base::Bind returns.
typedef Callback<void()> Closure;

}  // namespace base
