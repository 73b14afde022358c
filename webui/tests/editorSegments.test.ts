// The editor's arithmetic: marking segments in and out, the undo history,
// segment playback against a stand-in media element, the timeline's scale
// and moves, and the project it saves and reads back.
import { describe, expect, it } from "vitest";

import { projectOf, restoredMixer, restoredReel } from "../src/pages/highlights/editorProject";
import type { EditorSegment } from "../src/services/commands";
import { EMPTY_HISTORY, HISTORY_LIMIT, recordStep, redoStep, undoStep } from "../src/pages/highlights/editor/history";
import { SegmentPlayback, STALL_MS, STALL_NUDGE_S, type PlayableMedia } from "../src/pages/highlights/editor/segmentPlayback";
import { markIn, markOut, playableRanges } from "../src/pages/highlights/editor/segments";
import { editorTime, minutesSeconds } from "../src/pages/highlights/editor/time";
import { lengthsLabel } from "../src/pages/highlights/editor/timeline/TimelineBlock";
import {
  blockWidth,
  clipAtTime,
  draggedSegments,
  droppedOrder,
  movedOrder,
  reelLength,
  rulerTicks,
  withoutSegment,
} from "../src/pages/highlights/editor/timeline/timelineMath";
import type { ReelClip, Segment } from "../src/pages/highlights/useEditorState";
import { clipItem } from "./fixtures/clips/records";

const reelClip = (id: number, segments: Segment[], duration: number | null = 10): ReelClip => ({
  ...clipItem(id, { duration_s: duration }),
  segments,
});

describe("marking segments", () => {
  // Each row: the segments before, the mark, the time, and what comes of it
  // (null: nothing changes, so no undo step either).
  it.each<[string, Segment[], "in" | "out", number, Segment[] | null]>([
    ["out within 0.5 s of the start", [{ start: 3, end: null }], "out", 3.4, null],
    ["out past 0.5 s closes", [{ start: 3, end: null }], "out", 3.6, [{ start: 3, end: 3.6 }]],
    ["in inside a closed segment", [{ start: 2, end: 5 }], "in", 4, null],
    ["in after a closed segment opens", [{ start: 2, end: 5 }], "in", 6, [{ start: 2, end: 5 }, { start: 6, end: null }]],
    ["out that would cover a segment", [{ start: 2, end: 5 }, { start: 1, end: null }], "out", 6, null],
    ["out sorts the list", [{ start: 6, end: 8 }, { start: 1, end: null }], "out", 3, [{ start: 1, end: 3 }, { start: 6, end: 8 }]],
    ["in again moves the open start", [{ start: 2, end: 5 }, { start: 6, end: null }], "in", 7, [{ start: 2, end: 5 }, { start: 7, end: null }]],
    ["in at 0 is allowed", [], "in", 0, [{ start: 0, end: null }]],
    ["in below 0", [], "in", -0.1, null],
    ["in at the duration", [], "in", 10, null],
    ["out at 0", [{ start: 0, end: null }], "out", 0, null],
    ["out past the duration", [{ start: 8, end: null }], "out", 10.2, null],
    ["out without an open segment", [{ start: 2, end: 5 }], "out", 8, null],
    ["the first mark of a clip kept whole starts afresh", [{ start: 0, end: 10 }], "in", 1, [{ start: 1, end: null }]],
  ])("%s", (_, segments, mark, t, expected) => {
    expect((mark === "in" ? markIn : markOut)(segments, t, 10)).toEqual(expected);
  });

  it("keeps fifty undo steps of fifty-one marks, and redo follows undo", () => {
    let reel = [reelClip(1, [])];
    let history = EMPTY_HISTORY;
    for (let i = 0; i < 51; i++) {
      history = recordStep(history, reel);
      reel = [{ ...reel[0], segments: [{ start: i / 10, end: null }] }];
    }
    expect(history.past).toHaveLength(HISTORY_LIMIT);
    // The oldest went first: the earliest step left is the reel after the first mark.
    expect(history.past[0].clips[0].segments).toEqual([{ start: 0, end: null }]);

    const undone = undoStep(history, reel)!;
    expect(undone.apply.clips[0].segments).toEqual([{ start: 4.9, end: null }]);
    expect(undone.history.future[0].clips[0].segments).toEqual([{ start: 5, end: null }]);
    const redone = redoStep(undone.history, [{ ...reel[0], segments: undone.apply.clips[0].segments }])!;
    expect(redone.apply.clips[0].segments).toEqual([{ start: 5, end: null }]);
    expect(redone.history.future).toEqual([]);
    expect(undoStep(EMPTY_HISTORY, reel)).toBeNull();
    expect(redoStep(EMPTY_HISTORY, reel)).toBeNull();
    // A new step forgets what could be redone.
    expect(recordStep(undone.history, reel).future).toEqual([]);
  });

  it("writes times with tenths, missing and negative as 0", () => {
    expect([editorTime(65.38), editorTime(0.99), editorTime(null), editorTime(-3)]).toEqual(["1:05.3", "0:00.9", "0:00.0", "0:00.0"]);
  });
});

// A media element that plays when the test moves its clock.
class FakeMedia implements PlayableMedia {
  currentTime = 0;
  duration = 10;
  paused = true;
  ended = false;
  seeking = false;
  readyState = 4;
  plays = 0;
  play() {
    this.plays += 1;
    this.paused = false;
  }
  pause() {
    this.paused = true;
  }
}

function playback(ranges: { start: number; end: number }[]) {
  const media = new FakeMedia();
  const log: string[] = [];
  const player = new SegmentPlayback(media, {
    report: (t) => log.push(`time ${t}`),
    jumped: (t) => log.push(`jump ${t}`),
    finished: () => log.push("end"),
    pauseTracks: () => log.push("tracks paused"),
    reloadTracks: () => log.push("tracks reloaded"),
  });
  player.ranges = ranges;
  let now = 0;
  // Plays `seconds` of media in frames of 50 ms; false once it finished.
  const run = (seconds: number) => {
    for (let frame = 0; frame < seconds * 20; frame++) {
      now += 50;
      if (!media.paused) media.currentTime += 0.05;
      if (!player.frame(now)) return false;
    }
    return true;
  };
  return { media, player, log, run };
}

describe("segment playback", () => {
  it("plays 1 to 3, jumps to 6, ends at 8, and never stands in the gap", () => {
    const { media, player, log, run } = playback(playableRanges([{ start: 6, end: 8 }, { start: 1, end: 3 }]));
    media.play();
    const seen: number[] = [];
    for (let step = 0; step < 400 && run(0.05); step++) seen.push(media.currentTime);
    expect(log[0]).toBe("jump 1");
    expect(log).toContain("jump 6");
    expect(log.slice(-2)).toEqual(["tracks paused", "end"]);
    expect(media.paused).toBe(true);
    expect(seen.filter((t) => t > 3.1 && t < 5.9)).toEqual([]);
    expect(Math.max(...seen)).toBeLessThan(8.1);
    // Play pressed at the end starts again at the first segment, the tracks loaded afresh.
    expect(player.restartIfAtEnd()).toBe(1);
    expect(media.currentTime).toBe(1);
    expect(log.at(-1)).toBe("tracks reloaded");
  });

  it("restarts only at the end, and aims its timer at the playing range's end", () => {
    const { media, player } = playback([{ start: 1, end: 3 }]);
    media.currentTime = 2;
    expect(player.restartIfAtEnd()).toBeNull();
    expect(player.untilRangeEnd()).toBeCloseTo(0.95);
    media.currentTime = 5;
    expect(player.untilRangeEnd()).toBeNull();
    media.ended = true;
    expect(player.restartIfAtEnd()).toBe(1);
  });

  it("holds its checks while a seek is under way, for at most 2 s", () => {
    const { media, player, log } = playback([{ start: 1, end: 3 }]);
    media.play();
    media.seeking = true;
    player.seekStarted(0);
    expect(player.frame(1999)).toBe(true);
    expect(log).toEqual([]);
    expect(player.frame(2001)).toBe(true);
    expect(log).toEqual(["jump 1"]);
  });

  it("jumps once when the media lands a few frames early and stands there, and again after a seek of its own", () => {
    const { media, player, log } = playback([{ start: 1, end: 3 }, { start: 6.03, end: 8 }]);
    // Lands 0.06 s before where it is sent, as a decoder snapping to its frames does.
    let stored = 2.96;
    Object.defineProperty(media, "currentTime", { get: () => stored, set: (t: number) => (stored = t - 0.06) });
    media.play();
    let now = 0;
    for (let check = 0; check < 10; check++) player.frame((now += 150));
    expect(log.filter((line) => line.startsWith("jump"))).toEqual(["jump 6.03"]);
    expect(log.at(-1)).toBe("time 6.03");
    // The player seeking just before the range is its own wish: that one is jumped over again.
    stored = 5.9;
    player.moved();
    player.frame((now += 150));
    expect(log.filter((line) => line.startsWith("jump"))).toEqual(["jump 6.03", "jump 6.03"]);
  });

  it("sends a media that plays with its frame but whose time stands still a hair on, once a stall long", () => {
    const { media, player, log } = playback([]);
    media.play();
    media.currentTime = 8;
    let now = 0;
    const checkEvery = (ms: number, until: number) => {
      while (now < until) player.frame((now += ms));
    };
    checkEvery(150, STALL_MS - 200);
    expect(log.filter((line) => line.startsWith("jump"))).toEqual([]);
    checkEvery(150, STALL_MS + 300);
    expect(log.filter((line) => line.startsWith("jump"))).toEqual([`jump ${8 + STALL_NUDGE_S}`]);
    // Playing on from there, or waiting for data, is no stall.
    for (let step = 0; step < 30; step++) {
      media.currentTime += 0.15;
      player.frame((now += 150));
    }
    media.readyState = 1;
    checkEvery(150, now + 3 * STALL_MS);
    expect(log.filter((line) => line.startsWith("jump"))).toHaveLength(1);
  });

  it("without kept ranges lets the media play through", () => {
    const { media, log, run } = playback([]);
    media.play();
    expect(run(2)).toBe(true);
    expect(log.every((line) => line.startsWith("time"))).toBe(true);
  });
});

describe("the timeline", () => {
  it.each<[number, number[], string[]]>([
    [1, [0, 2, 4, 38, 40, 42], ["0s", "10s", "20s", "30s", "40s"]],
    [2.5, [0, 1, 2, 41, 42], ["0s", "5s", "10s", "15s", "20s", "25s", "30s", "35s", "40s"]],
    [0.5, [0, 5, 10, 40], ["0s", "30s"]],
  ])("at zoom %d ticks a reel of 42 s and labels it", (zoom, someTicks, labels) => {
    const ticks = rulerTicks(42, zoom);
    for (const at of someTicks.filter((t) => t <= 42)) expect(ticks.some((tick) => tick.at === at)).toBe(true);
    expect(ticks.filter((tick) => tick.label !== null).map((tick) => tick.label)).toEqual(labels);
  });

  it("reads 90 s as 1:30 at zoom 0.5", () => {
    expect(rulerTicks(90, 0.5).filter((tick) => tick.label).map((tick) => tick.label)).toEqual(["0s", "30s", "1:00", "1:30"]);
  });

  it("draws 30 s and 12 s at zoom 1 840 px wide, a clip without a duration 15 s long", () => {
    const reel = [reelClip(1, [], 30), reelClip(2, [], 12)];
    expect(reel.reduce((sum, clip) => sum + blockWidth(clip, 1), 0)).toBe(840);
    expect(reelLength([reelClip(3, [], null)])).toBe(15);
    expect(clipAtTime(reel, 31)).toEqual({ id: 2, offset: 1 });
    expect(clipAtTime(reel, 99)).toEqual({ id: 2, offset: 12 });
  });

  it.each([
    [3, 1, 1, "0:03"],
    [3, 2, 1, "0:03 / 0:03"],
    [10, 1, 1, "0:10 / 0:10"],
    [4, 1, 1, "0:04 / 0:04"],
    [4, 1, 1.25, "0:04"],
  ])("labels a %d s block at zoom %d, scale %d, with what fits of its lengths", (seconds, zoom, scale, label) => {
    const text = minutesSeconds(seconds);
    expect(lengthsLabel(text, text, blockWidth(reelClip(1, [], seconds), zoom), scale)).toBe(label);
  });

  it("reorders by a drop just before the block dropped on, and by Alt+arrows", () => {
    const reel = [reelClip(1, []), reelClip(2, []), reelClip(3, [])];
    expect(droppedOrder(reel, 3, 0)?.map((clip) => clip.id)).toEqual([3, 1, 2]);
    expect(droppedOrder(reel, 1, 1)).toBeNull();
    expect(droppedOrder(reel, 1, 2)?.map((clip) => clip.id)).toEqual([2, 1, 3]);
    expect(droppedOrder(reel, 9, 0)).toBeNull();
    expect(movedOrder(reel, 2, -1)?.map((clip) => clip.id)).toEqual([2, 1, 3]);
    expect(movedOrder(reel, 3, 1)).toBeNull();
  });

  it("clamps a handle at the clip's end and 0.5 s before the segment's end, and ignores a move into a neighbour", () => {
    const segments: Segment[] = [{ start: 2, end: 4 }, { start: 6, end: 8 }];
    const drag = (index: number, side: "left" | "right", shift: number) =>
      draggedSegments({ index, side, start: segments[index].start, end: segments[index].end, length: 10, segments }, shift);
    expect(drag(1, "right", 5)).toEqual([{ start: 2, end: 4 }, { start: 6, end: 10 }]);
    expect(drag(1, "left", 5)).toEqual([{ start: 2, end: 4 }, { start: 7.5, end: 8 }]);
    expect(drag(0, "left", -5)).toEqual([{ start: 0, end: 4 }, { start: 6, end: 8 }]);
    expect(drag(0, "right", 3)).toBeNull();
    expect(withoutSegment(reelClip(1, segments), 0)).toEqual([{ start: 6, end: 8 }]);
    expect(withoutSegment(reelClip(1, [{ start: 2, end: 4 }], null), 0)).toEqual([{ start: 0, end: 15 }]);
  });
});

describe("the project", () => {
  const library = [clipItem(1, { duration_s: 10 }), clipItem(2, { duration_s: 4 }), clipItem(3, { duration_s: null })];

  it("saves closed segments only, and the mixer only with a track off full level", () => {
    const reel = [reelClip(1, [{ start: 1, end: 3 }, { start: 6, end: null }])];
    expect(projectOf(reel, { Game: { gain: 1, muted: false } })).toEqual({ clips: [{ clipId: 1, segments: [{ start: 1, end: 3 }] }] });
    expect(projectOf(reel, { Game: { gain: 1, muted: false }, Mic: { gain: 0.4, muted: false }, Chat: { gain: 1, muted: true } }).mixer).toEqual({
      tracks: [
        { label: "Mic", gain: 0.4, muted: false },
        { label: "Chat", gain: 1, muted: true },
      ],
    });
  });

  it.each<[string, EditorSegment[], Segment[]]>([
    ["backwards", [{ start: 3, end: 1 }], [{ start: 0, end: 4 }]],
    ["empty", [], [{ start: 0, end: 4 }]],
    ["not finite", [{ start: 1, end: Infinity }], [{ start: 0, end: 4 }]],
    ["past the clip", [{ start: 1, end: 9 }], [{ start: 0, end: 4 }]],
    ["below zero", [{ start: -1, end: 2 }], [{ start: 0, end: 4 }]],
    ["overlapping", [{ start: 0, end: 2 }, { start: 1, end: 3 }], [{ start: 0, end: 4 }]],
    ["out of order but sound", [{ start: 2.5, end: 3.5 }, { start: 0, end: 1 }], [{ start: 0, end: 1 }, { start: 2.5, end: 3.5 }]],
  ])("a stored entry whose segments are %s loads as %j", (_, segments, expected) => {
    expect(restoredReel({ clips: [{ clipId: 2, segments }] }, library)?.[0].segments).toEqual(expected);
  });

  it("keeps the stored order, drops clips the library lost, and holds the mixer to its range", () => {
    const reel = restoredReel(
      { clips: [{ clipId: 3, segments: [{ start: 1, end: 20 }] }, { clipId: 9, segments: [] }, { clipId: 1, segments: [] }] },
      library,
    );
    expect(reel?.map((clip) => [clip.id, clip.segments])).toEqual([
      [3, [{ start: 1, end: 20 }]],
      [1, [{ start: 0, end: 10 }]],
    ]);
    expect(restoredReel({ clips: [] }, library)).toBeNull();
    expect(
      restoredMixer({
        clips: [],
        mixer: {
          tracks: [
            { label: "Mic", gain: 3, muted: false },
            { label: "Game", gain: Number.NaN, muted: true },
          ],
        },
      }),
    ).toEqual({
      Mic: { gain: 1, muted: false },
      Game: { gain: 1, muted: true },
    });
    expect(restoredMixer({ clips: [] })).toBeNull();
    expect(restoredMixer(null)).toBeNull();
  });
});
