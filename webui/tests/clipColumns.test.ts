// The page reads the library's columns into the same items it would make
// of the clip list's records, whatever each clip holds or lacks.
import { describe, expect, it } from "vitest";

import { clipItemsFromColumns } from "../src/pages/highlights/clipColumns";
import { toClipItem } from "../src/services/notices";
import { clipColumnsOf, clipRecord } from "./fixtures/clips/records";

const BREAKDOWN = {
  factors: [{ key: "kill", label: "Kill", detail: "2 × 100", points: 200 }, { key: "odds", label: "Against the odds", points: 25 }],
  base: 225,
  multiplier: 1.25,
  multiplier_label: "Clutch",
  modifiers: [{ key: "lowhp", label: "Low health", detail: "25% HP", factor: 1.1125 }],
  total: 281,
};

describe("the library in columns", () => {
  it("reads back to the items of the records", () => {
    const records = [
      clipRecord(1, { impact_score: 281, impact_breakdown: BREAKDOWN, pinned: true, title: "Ace", match_offset_s: 40,
        audio_tracks: ["Mix", "Game"], events: [{ type: "kill", timestamp: 2.5 }, { type: "assist", timestamp: 5 }] }),
      clipRecord(2, { match_id: null, hero_id: null, thumbnail_path: null, events: null, duration_s: null, game_mode: null,
        match_mode: null, file_size_bytes: null, width: null, height: null, fps: null, event_type: "" }),
      clipRecord(3, { event_type: "match", file_path: "bare.mp4", impact_breakdown: { ...BREAKDOWN, multiplier_label: undefined, modifiers: [] } }),
    ];
    const { multiplier_label: _, ...withoutLabel } = { ...BREAKDOWN, modifiers: [] };
    const expected = records.map((record) => toClipItem(record));
    expected[2]!.impactBreakdown = withoutLabel;
    expect(clipItemsFromColumns(clipColumnsOf(records))).toEqual(expected);
  });

  it("anything but columns is an empty library", () => {
    for (const reply of [null, [], "text", { texts: [] }]) expect(clipItemsFromColumns(reply)).toEqual([]);
  });
});
