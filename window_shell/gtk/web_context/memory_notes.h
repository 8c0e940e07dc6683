#pragma once
// Notes that a web content process leaves when it ends itself for want of memory: its
// pages' thread was held by a script that never yields, so the UI process could not be told
// the usual way (web_extension/channel_protocol.h). WebKit then reports a crash; the note
// tells the recovery that the page took too much memory, so that it is not loaded again.
//
// The notes live in a folder of the user alone, $XDG_RUNTIME_DIR/halvora-desktop/bellek,
// which the web processes' sandbox lets them write to; each is an empty file named this
// process's id, a dash and the page's id.

#include <glib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace halvora::shell::gtk {

// The folder, made private at the first call (notes of processes no longer running swept
// from it); nullopt when it cannot be had. Main thread.
const std::optional<std::filesystem::path>& memory_notes_folder();

// What a web process puts before a page's id to name its note; empty without a folder.
std::string memory_note_prefix();

// Whether the page `page_id` was ended for want of memory; its note goes.
bool take_memory_note(guint64 page_id);

// Removes from `folder` the notes whose writer's window process no longer runs (one that
// ended between a note and its reading left it); anything else stays.
void sweep_memory_notes_of_ended_processes(const std::filesystem::path& folder);

}  // namespace halvora::shell::gtk
