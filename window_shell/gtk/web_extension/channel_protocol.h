#pragma once
// What the UI process and the web-process extension say to each other. Shared by both
// sides; no toolkit types.
//
//  - A call, web process -> UI: message kInvokeMessage with parameters "(ssss)": command,
//    arguments as JSON text, the address of the calling document as WebKit knows it, and
//    the document's security origin serialised ("null" when opaque).
//    Its reply: kReplyMessage with "(bs)": ok, and the answer's JSON text or the error's.
//  - An event, UI -> web process: kEventMessage with "(ss)": the recipients' JSON text
//    ([{"event", "id", "handler"}, ...]) and the payload's, for the main frame's current
//    document; each recipient's callback gets {event, id, payload}.
//  - Over its memory limit, web process -> UI: kMemoryOverLimitMessage, no parameters, sent
//    once for each of the process's pages when the process first holds more than its
//    limit; the UI process then ends the process and shows its page for too much memory.
//    A process whose page's thread does not take that message within kMemoryGraceMs (a
//    script that never yields) ends itself instead, after leaving a note for each of its
//    pages: an empty file named the notes' prefix followed by the page's id. The UI
//    process, told that the process crashed, finds the note and shows the same page.
//  - Initialization data for the extension: "(sts)": the application's origin, the most
//    memory in bytes a web process may hold (0: no limit), and the prefix of the notes
//    (a path in a folder of the user alone that the web process may write to; empty: none).

namespace halvora::shell::channel_protocol {

inline constexpr const char* kInvokeMessage = "halvora.invoke";
inline constexpr const char* kReplyMessage = "halvora.reply";
inline constexpr const char* kEventMessage = "halvora.event";
inline constexpr const char* kMemoryOverLimitMessage = "halvora.memory-over-limit";

inline constexpr const char* kInvokeFormat = "(ssss)";
inline constexpr const char* kReplyFormat = "(bs)";
inline constexpr const char* kEventFormat = "(ss)";
inline constexpr const char* kInitFormat = "(sts)";

inline constexpr int kMemoryGraceMs = 500;

}  // namespace halvora::shell::channel_protocol
