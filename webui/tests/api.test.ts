import { beforeEach, describe, expect, it, vi } from "vitest";

import { apiPath, apiRequest } from "../src/services/api";
import { fakeShellForEachTest } from "./fakeShell";
import type { CommandName } from "../src/services/commands";

// The test build's addresses (vite.config.ts): site https://site.test, API
// base https://site.test/api, community domain community.test.
let errors: ReturnType<typeof vi.spyOn>;
const shell = fakeShellForEachTest({ tearDown: () => errors.mockRestore() });
beforeEach(() => {
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});

const lines = () => errors.mock.calls.map((call: unknown[]) => String(call[0]));

describe("apiRequest routing", () => {
  it.each([
    ["a backend path goes unchanged", "/info/items-full", "GET", undefined, "quillmarsh_get", { path: "/info/items-full" }],
    ["a URL under the API base goes as its path", "https://site.test/api/match/7", "GET", undefined, "quillmarsh_get", { path: "/match/7" }],
    ["the API base with a query", "https://site.test/api?x=1", "GET", undefined, "quillmarsh_get", { path: "/?x=1" }],
    ["PUT is sent as a POST", "/profile/batch-profiles", "put", [1, 2], "quillmarsh_post", { path: "/profile/batch-profiles", body: [1, 2] }],
    ["a text body is sent as its value", "/profile/batch-profiles", "POST", "[3,4]", "quillmarsh_post", { path: "/profile/batch-profiles", body: [3, 4] }],
    ["no body is null", "/expected-performance", "DELETE", undefined, "quillmarsh_post", { path: "/expected-performance", body: null }],
    ["community https", "https://api.community.test/v1/x", "GET", undefined, "http_get", { url: "https://api.community.test/v1/x" }],
    ["community POST", "https://community.test/v1/x", "POST", { a: 1 }, "http_post", { url: "https://community.test/v1/x", body: { a: 1 } }],
  ])("%s", async (_, url, method, body, cmd, args) => {
    shell.answerMalformed(cmd as CommandName, '{"ok":true}');
    expect(await apiRequest(url, { method, body })).toEqual({ ok: true });
    expect(shell.calls).toEqual([{ cmd, args }]);
    expect(errors).not.toHaveBeenCalled();
  });

  it.each([
    ["a look-alike of the site", "https://site.test.evil.test/api/x"],
    ["a host that merely starts like the site", "https://site.testevil/api/x"],
    ["a site page outside the API base", "https://site.test/profile/7"],
    ["the bare site", "https://site.test"],
    ["a look-alike of the community domain", "https://evilcommunity.test/x"],
    ["a community domain inside another host", "https://community.test.evil.test/x"],
    ["a community URL over http", "http://api.community.test/x"],
    ["any other host", "https://elsewhere.test/x"],
  ])("%s is unroutable: null, one line, no command", async (_, url) => {
    expect(await apiRequest(url)).toBeNull();
    expect(shell.calls).toEqual([]);
    expect(lines()).toEqual(["[API Client] Unroutable host (not allow-listed): " + url]);
  });

  it.each([
    ["an empty reply is null without a line", "", 0],
    ["a reply that is not JSON is null with one line", "<html>", 1],
  ])("%s", async (_, reply, count) => {
    shell.answer("quillmarsh_get", reply);
    expect(await apiRequest("/info/heroes-full")).toBeNull();
    expect(lines().filter((l) => l.startsWith("[API Client Error] /info/heroes-full:"))).toHaveLength(count);
    expect(errors).toHaveBeenCalledTimes(count);
  });

  it("a rejected command is null with the system's error beside the line", async () => {
    shell.fail("quillmarsh_get", "HTTP 503: down");
    expect(await apiRequest("/match/1")).toBeNull();
    expect(errors.mock.calls).toEqual([["[API Client Error] /match/1:", "HTTP 503: down"]]);
  });

  it("a text body that is not JSON fails before anything is sent", async () => {
    await expect(apiRequest("/x", { method: "POST", body: "{nope" })).rejects.toThrow();
    expect(shell.calls).toEqual([]);
  });
});

describe("apiPath", () => {
  it("inserts decimal ids", () => {
    expect(apiPath`/profile/${7}/match/${"123456789012345678"}/pp-breakdown`).toBe(
      "/profile/7/match/123456789012345678/pp-breakdown",
    );
    expect(errors).not.toHaveBeenCalled();
  });

  it.each([["../auth/x"], ["7?x=1"], ["-1"], [1.5], [-3], [""], [null], [undefined], [{}], ["٣"]])(
    "refuses %j, and the request resolves null without a command",
    async (id) => {
      const path = apiPath`/match/${id}`;
      expect(path).toBeNull();
      expect(await apiRequest(path)).toBeNull();
      expect(shell.calls).toEqual([]);
      expect(errors).toHaveBeenCalledTimes(1);
    },
  );
});
