// The editor library the editor benchmark's page uses, bundled into one script
// (prosemirror.bundle.js) by bundle.sh. The page's own logic stays in the test
// application, so that it can change without bundling again.
import {Schema, Node} from "prosemirror-model";
import {EditorState, TextSelection} from "prosemirror-state";
import {EditorView} from "prosemirror-view";
import {keymap} from "prosemirror-keymap";
import {baseKeymap} from "prosemirror-commands";
import {history, undo, redo} from "prosemirror-history";

window.ProseMirror = {Schema, Node, EditorState, TextSelection, EditorView, keymap, baseKeymap,
                      history, undo, redo};
