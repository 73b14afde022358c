// Text from outside as a row shows it: what draws nothing goes, the ends
// are trimmed, and the rest is cut with an ellipsis; each place where such
// text enters the interface applies it once.
import { describe, expect, it } from "vitest";

import { accountStateFrom } from "../src/services/account";
import { boundedText, LINE_MAX_CHARS, NAME_MAX_CHARS } from "../src/services/outsideText";
import { playerDataFrom } from "../src/services/players";
import { serviceText } from "../src/services/stores/serviceText";
import { acceptQuestState } from "../src/pages/quests/questMath";

const MEGABYTE = "x".repeat(1 << 20);

describe("bounded outside text", () => {
  it.each([
    ["plain", "Abrams", "Abrams"],
    ["zero-width characters", "A\u200bb\u200cr\u200da\u2060m\ufeffs", "Abrams"],
    ["direction overrides and isolates", "\u202eevil\u202c \u2066name\u2069", "evil name"],
    ["controls, tags and fillers", "a\u0000b\u0085c\u{e0041}d\u3164e", "abcde"],
    ["blanks at the ends and line breaks", "  first\nsecond\t ", "first second"],
    ["only invisible", "\u200b".repeat(100_000), ""],
    ["a name of 64 characters", "n".repeat(64), "n".repeat(64)],
    ["a name of 65", "n".repeat(65), "n".repeat(63) + "…"],
    ["characters beyond the basic plane", "🎮".repeat(70), "🎮".repeat(63) + "…"],
    ["blanks before the cut", "n".repeat(62) + "     m", "n".repeat(62) + "…"],
  ])("%s", (_, text, expected) => {
    expect(boundedText(text)).toBe(expected);
  });

  it("a megabyte is cut to a row's length", () => {
    expect(boundedText(MEGABYTE)).toBe("x".repeat(NAME_MAX_CHARS - 1) + "…");
    expect(boundedText("\u200b".repeat(1 << 20) + MEGABYTE, LINE_MAX_CHARS)).toHaveLength(LINE_MAX_CHARS);
  });

  it("the account, players, party texts and quest titles are bounded where they enter", () => {
    const name = "\u200b".repeat(100_000) + MEGABYTE;
    const cut = "x".repeat(NAME_MAX_CHARS - 1) + "…";
    expect(accountStateFrom({ isAuthenticated: true, accountId: "9", profile: { name } }).user?.name).toBe(cut);
    expect(playerDataFrom("9", { name }, {}).name).toBe(cut);
    expect(serviceText(name, "Player")).toHaveLength(LINE_MAX_CHARS);
    expect(serviceText("\u200b\u200b", "Player")).toBe("Player");
    const state = acceptQuestState({ quests: [{ questId: "q", title: name, lastClaimed: { title: name, essence: 1 } }, { questId: "r" }] });
    expect(state?.quests[0]).toMatchObject({ title: cut, lastClaimed: { title: cut, essence: 1 } });
    expect(state?.quests[1]).toEqual({ questId: "r" });
  });
});
