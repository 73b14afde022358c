// Fake answers as the type check sees them: the shapes marked "wrong" must
// not compile, the others must. Compiled on its own by fakeAnswers.test.ts
// (the project's own check leaves this folder out, as it fails on purpose).
import { FakeShell } from "../fakeShell";
import { captureStatus, readerStatus } from "../fixtures/replies";

const shell = new FakeShell();

// right: the declared records, whole, and an answer built from the arguments.
shell.answer("get_status", readerStatus({ attached: false }));
shell.answer("capture_status", captureStatus({ running: true }));
shell.answer("log_level_set", (args) => `level ${args.level}`);
shell.answer("shell:window|inner_size", [1536, 864]);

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
