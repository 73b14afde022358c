import { expect, it } from "vitest";

import { readerOf } from "../src/services/live";
import { answerFromFixtures, commandFixture } from "./fixtures/commands";
import { FakeShell } from "./fakeShell";

it("command fixtures answer their commands with fresh copies", async () => {
  const shell = answerFromFixtures(new FakeShell(), "get_live", "get_status", "app_mode");
  const live = (await shell.invoke("get_live")) as ReturnType<typeof commandFixture<"get_live">>;
  expect(readerOf(live).players).toHaveLength(2);
  expect(readerOf(live).phase).toBe("GameInProgress");
  expect(commandFixture("get_status").build_id).toBe("5823");
  commandFixture("app_mode").version = "changed";
  expect(commandFixture("app_mode").version).toBe("1.0.4");
  expect(() => commandFixture("clip_list")).toThrow("no command fixture for clip_list");
});
