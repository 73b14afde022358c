// Fake answers as the type check sees them: the shapes marked "wrong" must
// not compile, the others must. Compiled on its own by fakeAnswers.test.ts
// (the project's own check leaves this folder out, as it fails on purpose).
import { FakeShell } from "../fakeShell";
import { c4Document } from "../fixtures/c4/documents";
import { lfgDocument, party } from "../fixtures/lfg/documents";
import { captureStatus, readerStatus } from "../fixtures/replies";

const shell = new FakeShell();

// right: the declared records, whole, and an answer built from the arguments.
shell.answer("get_status", readerStatus({ attached: false }));
shell.answer("capture_status", captureStatus({ running: true }));
shell.answer("log_level_set", (args) => `level ${args.level}`);
shell.answer("shell:window|inner_size", [1536, 864]);
shell.answer("lfg_get_state", lfgDocument({ parties: [party("p-1")] }));
shell.answer("quests_get_state", { quests: [{ questId: "q", future: [1] }], season: "S1" });

// wrong: a member of another kind (the build id is text).
shell.answer("get_status", readerStatus({ build_id: 6001 }));
// wrong: a member the record does not have.
shell.answer("capture_status", { ...captureStatus(), clipDir: "/clips" });
// wrong: a text where the program answers a record.
shell.answer("reconnect", "attached to pid 4242");
// wrong: a function answering another command's reply.
shell.answer("get_status", () => captureStatus());
// wrong: no such command.
shell.answer("get_statuses", null);
// wrong: a board cell of another kind than the program writes.
shell.answer("c4_get_state", c4Document({ gameBoard: [["x"]] }));
// wrong: a quest list that is no list (the rest of the document is free).
shell.answer("quests_refresh", { quests: "none", season: "S1" });
