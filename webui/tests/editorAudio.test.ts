// The mixer's levels and the separate tracks' sync decisions, as tables.
import { describe, expect, it } from "vitest";

import { effectiveLevel, levelOf, masterLevel, readMixer, reelTracks, separateLabels, trackVolume } from "../src/pages/highlights/editor/mixer/levels";
import { syncTrack, trackSyncState, type SyncedTrack, type SyncOutcome } from "../src/pages/highlights/editor/mixer/trackSync";
import { clipItem } from "./fixtures/clips/records";

describe("levels", () => {
  const mixer = { Game: { gain: 0.6, muted: false }, Mic: { gain: 1.7, muted: false }, Chat: { gain: Number.NaN, muted: true } };

  it.each<[string, string | null, number]>([
    ["Game", null, 0.6],
    ["Mic", null, 1],
    ["Chat", null, 0],
    ["Voice", null, 1],
    ["Game", "Mic", 0],
    ["Mic", "Mic", 1],
    ["Chat", "Chat", 0],
  ])("%s with %s soloed plays at %d", (label, solo, level) => {
    expect(effectiveLevel(mixer, solo, label)).toBe(level);
  });

  it("reads an unknown label as full and unmuted, clamps gains, and mutes the master", () => {
    expect(levelOf(mixer, "Voice")).toEqual({ gain: 1, muted: false });
    expect(levelOf(mixer, "Chat")).toEqual({ gain: 1, muted: true });
    expect([masterLevel(0.8, false), masterLevel(0.8, true), masterLevel(4, false)]).toEqual([0.8, 0, 1]);
    expect(trackVolume(masterLevel(0.5, false), effectiveLevel(mixer, null, "Game"))).toBeCloseTo(0.3);
    expect(readMixer({ Game: { gain: 2, muted: 1 }, Mic: "loud" })).toEqual({ Game: { gain: 1, muted: true }, Mic: { gain: 1, muted: false } });
    expect(readMixer(["Game"])).toEqual({});
  });

  it("finds a clip's separate tracks and the reel's, each label once", () => {
    const mixOnly = clipItem(1, { audio_tracks: ["Mix"] });
    const three = clipItem(2, { audio_tracks: ["Mix", "Game", "Mic"] });
    const other = clipItem(3, { audio_tracks: ["Mix", "Mic", "Chat"] });
    expect(separateLabels(mixOnly)).toEqual([]);
    expect(separateLabels(clipItem(4))).toBeNull();
    expect(separateLabels(three)).toEqual([
      { index: 1, label: "Game" },
      { index: 2, label: "Mic" },
    ]);
    expect(reelTracks([mixOnly, three, other])).toEqual(["Game", "Mic", "Chat"]);
  });
});

// An audio element whose clock and buffer the test sets.
function track(fields: Partial<SyncedTrack> = {}) {
  const calls: string[] = [];
  const element = {
    currentTime: 5,
    playbackRate: 1,
    duration: 30,
    ended: false,
    paused: false,
    readyState: 4,
    seeking: false,
    play() {
      calls.push("play");
      element.paused = false;
    },
    pause() {
      calls.push("pause");
      element.paused = true;
    },
    load() {
      calls.push("load");
    },
    ...fields,
  };
  return { element, calls };
}

const video = (fields: Partial<{ currentTime: number; playbackRate: number; paused: boolean }> = {}) => ({
  currentTime: 5,
  playbackRate: 1,
  paused: false,
  ...fields,
});

describe("track sync", () => {
  it.each<[string, Partial<SyncedTrack>, ReturnType<typeof video>, boolean, SyncOutcome, number, number]>([
    ["a lag of 0.1 s is nudged up", { currentTime: 4.9 }, video(), false, "nudged", 1.03, 4.9],
    ["a lead of 0.1 s is nudged down", { currentTime: 5.1 }, video({ playbackRate: 2 }), false, "nudged", 1.94, 5.1],
    ["a lag of 0.2 s is moved", { currentTime: 4.8 }, video(), false, "moved", 1, 5],
    ["a forced sync moves it", { currentTime: 5.01 }, video(), true, "moved", 1, 5],
    ["a small drift restores the rate", { currentTime: 5.01, playbackRate: 1.03 }, video(), false, "restored", 1, 5.01],
    ["in step it is kept", { currentTime: 5.01 }, video(), false, "kept", 1, 5.01],
    ["near its end it is left", { duration: 5.03 }, video(), false, "ended", 1, 5],
  ])("%s", (_, fields, videoState, forced, outcome, rate, time) => {
    const { element } = track(fields);
    expect(syncTrack(element, videoState, trackSyncState(), 10_000, forced)).toBe(outcome);
    expect(element.playbackRate).toBeCloseTo(rate);
    expect(element.currentTime).toBeCloseTo(time);
  });

  it("moves a starved track at most once a second, and reloads it 2000 ms after its last move", () => {
    const { element, calls } = track({ currentTime: 4, readyState: 2 });
    const state = trackSyncState();
    expect(syncTrack(element, video(), state, 1000, false)).toBe("moved");
    element.currentTime = 4;
    expect(syncTrack(element, video(), state, 1500, true)).toBe("kept");
    expect(syncTrack(element, video(), state, 2000, false)).toBe("moved");
    expect(syncTrack(element, video(), state, 4100, false)).toBe("reloaded");
    expect(state.lastHardResync).toBeNull();
    expect(calls).toContain("load");
  });

  it("follows the video's play and pause, and pauses a track that has ended", () => {
    const paused = track({ paused: true });
    syncTrack(paused.element, video(), trackSyncState(), 0, false);
    expect(paused.calls).toEqual(["play"]);
    const playing = track();
    syncTrack(playing.element, video({ paused: true }), trackSyncState(), 0, false);
    expect(playing.calls).toEqual(["pause"]);
    const ended = track({ ended: true });
    expect(syncTrack(ended.element, video(), trackSyncState(), 0, true)).toBe("ended");
    expect(ended.calls).toEqual(["pause"]);
  });

  // A busy machine's seek takes 0.3 s: the track holds its target while
  // the video plays on.
  it("leaves a seeking track to land, then aims the next move as far ahead as it landed behind", () => {
    const { element } = track({ currentTime: 4.5 });
    const state = trackSyncState();
    expect(syncTrack(element, video(), state, 1000, false)).toBe("moved");
    expect(element.currentTime).toBeCloseTo(5);
    Object.assign(element, { seeking: true });
    expect(syncTrack(element, video({ currentTime: 5.25 }), state, 1250, false)).toBe("seeking");
    expect(element.currentTime).toBeCloseTo(5);
    Object.assign(element, { seeking: false, currentTime: 5.2 });
    expect(syncTrack(element, video({ currentTime: 5.5 }), state, 1500, false)).toBe("moved");
    expect(state.seekLeadS).toBeCloseTo(0.3);
    expect(element.currentTime).toBeCloseTo(5.8);
    // Landing 0.1 s ahead the next time takes the lead back by as much.
    Object.assign(element, { currentTime: 6.1 });
    expect(syncTrack(element, video({ currentTime: 6 }), state, 1750, false)).toBe("nudged");
    expect(state.seekLeadS).toBeCloseTo(0.2);
  });

  it.each<[string, Partial<SyncedTrack>, ReturnType<typeof video>, boolean, SyncOutcome]>([
    ["a forced sync moves a seeking track", { seeking: true, currentTime: 4 }, video(), true, "moved"],
    ["a seek stuck for 2 s is made again", { seeking: true, currentTime: 4 }, video(), false, "moved"],
    ["the lead is not applied to a paused video", { currentTime: 4 }, video({ paused: true }), false, "moved"],
  ])("%s", (_, fields, videoState, forced, outcome) => {
    const { element } = track(fields);
    const state = { ...trackSyncState(), lastHardResync: 7_000, seekLeadS: 0.4 };
    expect(syncTrack(element, videoState, state, 10_000, forced)).toBe(outcome);
    expect(element.currentTime).toBeCloseTo(videoState.paused ? 5 : 5.4);
  });
});
