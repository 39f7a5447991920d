// The one-hop page channel between the UI process and the shell's web-process extension: the
// names and GVariant shapes that both sides speak, in one place.
//
// The extension gets its settings as the web context's initialization data, an "a{sv}"
// dictionary with the keys below. In every main-frame document of a listed page whose origin the
// page's admission names, it defines the internal object before the document's own scripts run,
// with the document's origin bound at that moment. Each call is one user message to the web
// view; the view answers it with one reply.
#pragma once

namespace vostrel::shell::gtk::channel {

// Initialization data (and the body of kViewsMessage).
inline constexpr char kScriptKey[] = "script";               // s: the internal object script
inline constexpr char kInvokeKeyKey[] = "invoke-key";        // s
inline constexpr char kMaxPayloadKey[] = "max-payload";      // t: bytes
inline constexpr char kTooLargeKey[] = "payload-too-large";  // s: refusal of a long name
inline constexpr char kViewsKey[] = "views";                 // kViewsType
// b: whether the first page created in the process, when no registered view has it, may be taken
// for the one registered view (a view that moved to a new process); false when the process may
// belong to a plain window instead.
inline constexpr char kTakeNewPageKey[] = "take-new-page";
// Per registered web view: its page id, the local origins and the remote origin patterns of
// the documents that get the internal object.
inline constexpr char kViewsType[] = "a(tasas)";

// UI process to every extension: the registered views changed (body: kViewsType).
inline constexpr char kViewsMessage[] = "vostrel-views";

// Page to view: one call (origin, invoke key, command, payload is bytes, payload too large,
// payload). The command is the page's string as UTF-8 bytes, whole: it may hold a NUL, which a
// GVariant string cannot. A payload past max-payload stays in the page's process: the call goes
// without it, marked too large, so that the view decides on the caller and the command first
// and only an admitted call is refused for its size.
inline constexpr char kCallMessage[] = "vostrel-call";
inline constexpr char kCallType[] = "(ssaybbay)";
// View to page: the call's answer (resolved, JSON text of the value) ...
inline constexpr char kAnswerMessage[] = "vostrel-answer";
inline constexpr char kAnswerType[] = "(bs)";
// ... or no answer: the page's promise stays pending.
inline constexpr char kDropMessage[] = "vostrel-drop";

// View to page: an event for the page's current main-frame document: the origin of the document
// that listens, the event's name, the JSON text of its listeners ([handler, listener id] pairs)
// and the JSON text of its payload. The extension hands it to the document only when that
// document got the internal object for that origin, so a document that replaced the listening
// one never sees it.
inline constexpr char kEventMessage[] = "vostrel-event";
inline constexpr char kEventType[] = "(ssss)";

// Page to view, whenever it changes: what the view needs to judge who started a request. Every
// document the page holds is one its admission names (by the document's real origin, so never
// a sandboxed one); some document with an opaque origin stands at an address whose origin is
// unknown (about:srcdoc, data:, ...); the origins of the addresses of the others with an opaque
// origin, whose Referer names an origin they do not have. No reply.
inline constexpr char kDocumentsMessage[] = "vostrel-documents";
inline constexpr char kDocumentsType[] = "(bbas)";

// The source URI of the internal object's script, as the engine reports it in stacks and errors.
inline constexpr char kScriptUri[] = "vostrel-shell:///internals.js";

// The extension's own refusals of a call, which the page reads as the rejection's text.
inline constexpr char kCommandNotText[] = "IPC command name is not well-formed text";
inline constexpr char kInvalidPayload[] = "invalid IPC payload";

// The extension's file name in its directory.
inline constexpr char kExtensionFile[] = "libvostrel-web-extension.so";

}  // namespace vostrel::shell::gtk::channel
