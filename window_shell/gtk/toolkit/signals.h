#pragma once
// Connects a C++ callable to a GObject signal. The callable lives as long as the
// connection: it is destroyed with the object (or on disconnect), so handlers die with
// the objects they serve.

#include <glib-object.h>

#include <utility>

namespace halvora::shell::gtk {

template <class Signature>
struct SignalThunk;

template <class R, class... Args>
struct SignalThunk<R(Args...)> {
  template <class F>
  static R call(Args... args, gpointer data) {
    return (*static_cast<F*>(data))(args...);
  }
};

// `Signature` is the signal's C signature without the trailing user-data pointer,
// e.g. connect<void(GObject*, GParamSpec*)>(obj, "notify::title", [..](...) {...}).
template <class Signature, class F>
gulong connect(gpointer instance, const char* signal, F&& handler) {
  using Fn = std::decay_t<F>;
  auto* heap = new Fn(std::forward<F>(handler));
  return g_signal_connect_data(
      instance, signal, G_CALLBACK((&SignalThunk<Signature>::template call<Fn>)), heap,
      [](gpointer data, GClosure*) { delete static_cast<Fn*>(data); }, GConnectFlags{});
}

}  // namespace halvora::shell::gtk
