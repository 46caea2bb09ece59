#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarn {

// The failure half of a Result: one error text, exactly as the caller will show it, and
// where a context text wraps a lower fault, that fault's own text beneath it.
struct Failure {
  std::string text;
  std::string cause;
};

inline Failure fail(std::string text, std::string cause = {}) { return Failure{std::move(text), std::move(cause)}; }

// What every module boundary answers: a value, or one error text. Header-only and free of
// other project headers, so every module (the platform layer included) may use it.
//
//   Result<Json> read(...) {
//     if (bad) return fail("Error: ...");
//     return value;
//   }
//   auto answer = read(...);
//   if (!answer) return fail("context: " + answer.error());
template <typename T>
class [[nodiscard]] Result {
 public:
  // Success from anything a T can be made of (a Result<Json> from a string, ...).
  template <typename U = T>
  // NOLINTBEGIN(bugprone-forwarding-reference-overload): the constraint excludes Result itself
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
           !std::is_same_v<std::remove_cvref_t<U>, Result>) Result(U&& value)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  // NOLINTEND(bugprone-forwarding-reference-overload)
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  // The spelled-out forms, for call sites that name the type anyway.
  static Result success(T value = T()) { return Result(std::move(value)); }
  static Result failure(std::string error) { return Result(fail(std::move(error))); }

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only on success.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only on failure.
  const std::string& error() const { return std::get<1>(state_).text; }
  const std::string& cause() const { return std::get<1>(state_).cause; }

 private:
  std::variant<T, Failure> state_;
};

// Success without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.text)), ok_(false) {}

  static Result success() { return Result(); }
  static Result failure(std::string error) { return Result(fail(std::move(error))); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  std::string error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace quarn
