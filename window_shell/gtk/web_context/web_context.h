#pragma once
// The shell's one web context, every web view's, and the memory bound of its processes.

#include <webkit/webkit.h>

#include <cstdint>

namespace halvora::shell::gtk {

// The most memory, in MiB, the program may come to take, for a machine with
// `physical_bytes` of memory: a quarter of the machine, never less than 1.5 GiB (a busy page
// of the application takes a few hundred MiB) nor more than 4 GiB (far past any real page;
// a page beyond it is running away). A runaway page is then ended, and the machine keeps
// working.
std::uint64_t memory_kill_bound_mib(std::uint64_t physical_bytes);

// The most memory, in MiB, one web content process (or the network process) may take
// before WebKit ends it: the program's bound less 1 GiB, never less than 1 GiB. The GiB kept
// back is the rest of the program's share (the window's own process, the network process,
// the sandbox helpers: about 400 MiB together) and what a page running away takes between
// two of WebKit's checks (its reading of a process's memory is up to a second old).
std::uint64_t process_memory_limit_mib(std::uint64_t physical_bytes);

// That limit for this machine, in bytes: what the web-process extension holds each web
// content process to (see web_extension/process_memory.h), WebKit's own check of it being
// only a backstop.
std::uint64_t web_process_memory_limit_bytes();

// The shell's one web context, every web view's, with the memory bound above for its web
// content processes (and the network process's) as WebKit checks it. Made at the first call, which
// must come before anything else asks for a web context or WebKit's default network session; the
// application's start-up makes that call first. Main thread.
//
// When GL was turned off in the toolkit before the display opened (no render node), this
// process draws with cairo and never uses GL, yet WebKit's side of it sets up an EGL display
// when the web context is made; through Mesa that loads the software rasteriser and LLVM
// (~20 MiB, and 50-100 ms of the start before the web process is launched) for nothing. So
// while the context is made, libglvnd is shown no EGL vendor: WebKit's set-up fails at once
// and this process goes on without EGL (libglvnd reads the vendor list once per process).
// The variable that hides the vendors is removed as soon as the context exists, before any
// process is launched: the web process does need an EGL display. A user's own vendor list
// stands.
WebKitWebContext* shell_web_context();

// A new web view of the shell's web context with the web view's share of the rendering
// choice: on software GL, WebKit paints without GL compositing. Main thread.
WebKitWebView* new_tuned_web_view();

}  // namespace halvora::shell::gtk
