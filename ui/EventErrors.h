// Where an error that leaves a window's or a timer's handler goes: to the application's exception
// handler. It is caught where the handler is connected, so it never unwinds through Qt's own
// frames (Qt is built without exception cleanup: what those frames hold would be dropped).
#pragma once

#include <QMetaObject>
#include <QObject>

#include <concepts>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// The application's exception handler. Unset: the error is shown in the error box.
using ApplicationExceptionHandler = std::function<void(const std::exception&)>;
void SetApplicationExceptionHandler(ApplicationExceptionHandler handler);
// What becomes of an error that left a handler: the silent abort passes without a word, every
// other error goes to the handler (an error that is no exception object as "Unknown error").
// Never lets an error out.
void HandleApplicationException(std::exception_ptr error) noexcept;

// Runs a handler; an error that leaves it goes to HandleApplicationException.
template <typename Handler>
void RunHandler(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

// A callable for QObject::connect or QTimer::singleShot that runs the function as a handler.
template <typename Function>
auto Guarded(Function function) {
  return [function = std::move(function)]<typename... A>(A&&... arguments) mutable
    requires std::invocable<Function&, A...>
  { RunHandler([&] { std::invoke(function, std::forward<A>(arguments)...); }); };
}

// The same for a member function of an object.
template <typename Object, typename Result, typename Class, typename... Arguments>
auto Guarded(Object* object, Result (Class::*member)(Arguments...)) {
  return [object, member](Arguments... arguments) {
    RunHandler([&] { (object->*member)(std::forward<Arguments>(arguments)...); });
  };
}

// QObject::connect for the program's handlers: the slot (a member function of the receiver or
// any callable) runs as a handler, so its errors reach the application's exception handler.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection ConnectHandler(Sender* sender, Signal signal, Receiver* receiver, Slot slot) {
  if constexpr (std::is_member_function_pointer_v<Slot>)
    return QObject::connect(sender, signal, receiver, Guarded(receiver, slot));
  else
    return QObject::connect(sender, signal, receiver, Guarded(std::move(slot)));
}
