// The export dialog's reading of the estimate, the export settings it sends
// and the file name it cleans, as tables.
import { describe, expect, it } from "vitest";

import {
  cardBytes,
  cardNote,
  effectiveEncoder,
  encoderChoices,
  formatSize,
  levelName,
  noteLine,
  offeredLevels,
  resolution,
  resolutionChoices,
  type ExportEstimate,
} from "../src/pages/highlights/editor/export/estimateText";
import { cleanFileName, defaultFileName, exportSpec } from "../src/pages/highlights/editor/export/exportSpec";
import { factsLine } from "../src/pages/highlights/editor/export/facts";
import { splitPath } from "../src/pages/highlights/editor/export/RenderProgressOverlay";
import type { ReelClip } from "../src/pages/highlights/useEditorState";
import { clipItem } from "./fixtures/clips/records";
import { HEROES } from "./fixtures/heroes";

const estimate = (fields: Partial<ExportEstimate> = {}): ExportEstimate => ({
  totalSecs: 42,
  rawBytes: 90_000_000,
  smallBytes: 30_000_000,
  smallestBytes: 12_000_000,
  sourceWidth: 1920,
  sourceHeight: 1080,
  sourceFps: 60,
  mixedSources: false,
  smallCapHeight: 1080,
  smallestCapHeight: 720,
  ...fields,
});

describe("the estimate as the dialog reads it", () => {
  it("with a 1440p source, Smallest capped at 720 locks the resolution list on 720p and says why", () => {
    const source = estimate({ sourceWidth: 2560, sourceHeight: 1440 });
    const res = resolution("smallest", null, source);
    expect(res).toMatchObject({ cap: 720, shown: 720, capLowers: true });
    expect(noteLine("smallest", "hardware", source, res)).toBe(
      "Smallest exports at up to 720p. Choose Source to export at a higher resolution.",
    );
    expect(resolutionChoices(source).map((choice) => choice.label)).toEqual(["Source (2560×1440)", "1080p", "720p", "480p"]);
  });

  it("720 chosen on a 1080p source at Source reads Full quality, 1280×720 scaled, raw × (720 ÷ 1080)²", () => {
    const source = estimate();
    const res = resolution("none", 720, source);
    expect(res).toMatchObject({ cap: null, shown: 720, scaled: true, effective: 720 });
    expect(levelName("none", res.scaled)).toBe("Full quality");
    expect(cardNote("none", source, res)).toBe("1280×720, scaled from 1080p");
    expect(cardBytes("none", source, res)).toBeCloseTo(90_000_000 * (720 / 1080) ** 2);
    expect(cardNote("none", source, resolution("none", null, source))).toBe("1920×1080, as recorded");
    expect(cardNote("none", null, resolution("none", null, null))).toBe("As recorded");
  });

  it("names the levels' heights, limited by the output", () => {
    const source = estimate();
    expect(cardNote("smallest", source, resolution("smallest", null, source))).toBe("720p, quick to share");
    expect(cardNote("small", source, resolution("small", 480, source))).toBe("480p, Discord friendly");
    expect(cardNote("small", estimate({ smallCapHeight: 0, sourceHeight: 0 }), resolution("small", null, null))).toBe("1080p, Discord friendly");
  });

  it.each<[string, Partial<ExportEstimate>, number | null, string[]]>([
    ["a 1080p reel of high bitrate: all three differ", {}, null, ["smallest", "small", "none"]],
    ["a 720p reel of low bitrate weighs the same at every level", { sourceWidth: 1280, sourceHeight: 720, rawBytes: 250_000, smallBytes: 250_000, smallestBytes: 250_000 }, null, ["none"]],
    ["a 720p reel whose Small is no smaller than Source", { sourceWidth: 1280, sourceHeight: 720, rawBytes: 40e6, smallBytes: 40e6, smallestBytes: 20e6 }, null, ["smallest", "none"]],
    ["a 1440p reel of low bitrate still gets the smaller heights", { sourceWidth: 2560, sourceHeight: 1440, rawBytes: 5e6, smallBytes: 5e6, smallestBytes: 5e6 }, null, ["smallest", "small", "none"]],
  ])("offers only the levels that differ: %s", (_, fields, chosen, levels) => {
    expect(offeredLevels(estimate(fields), chosen)).toEqual(levels);
    expect(offeredLevels(null, null)).toEqual(["smallest", "small", "none"]);
  });

  it("offers Hardware only while the program has a hardware encoder, and exports with x264 otherwise", () => {
    const values = (e: ExportEstimate | null) => encoderChoices(e).map((choice) => choice.value);
    expect(values(null)).toEqual(["hardware", "x264"]);
    expect(values(estimate({ hardwareEncoder: "h264_nvenc" }))).toEqual(["hardware", "x264"]);
    expect(values(estimate({ hardwareEncoder: null }))).toEqual(["x264"]);
    expect(effectiveEncoder("hardware", estimate({ hardwareEncoder: null }))).toBe("x264");
    expect(effectiveEncoder("hardware", estimate({ hardwareEncoder: "h264_qsv" }))).toBe("hardware");
  });

  it.each<[number | null | undefined, string]>([
    [2_345_000_000, "2.35 GB"],
    [1_000_000_000, "1.00 GB"],
    [999_999_999, "1.00 GB"],
    [12_400_000, "12 MB"],
    [9_940_000, "9.9 MB"],
    [250_000, "0.25 MB"],
    [2_000, "0.01 MB"],
    [0, "—"],
    [-5, "—"],
    [undefined, "—"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it.each<[string, "smallest" | "small" | "none", string, Partial<ExportEstimate>, number | null, string]>([
    ["the cap lowering the output comes first", "small", "x264", { sourceHeight: 1440, sourceWidth: 2560, mixedSources: true, smallestBytes: 60e6 }, null,
      "Small exports at up to 1080p. Choose Source to export at a higher resolution."],
    ["then mixed sources, with their size", "small", "x264", { mixedSources: true, smallestBytes: 60e6 }, null,
      "These clips were not all recorded at the same resolution or framerate, so the reel is levelled down to the smallest of them (1920×1080)."],
    ["mixed sources without a size", "none", "x264", { mixedSources: true, sourceWidth: 0 }, null,
      "These clips were not all recorded at the same resolution or framerate, so the reel is levelled down to the smallest of them."],
    ["then x264 at a smaller level", "small", "x264", { smallestBytes: 60e6 }, null, "x264 uses significant CPU while exporting."],
    ["x264 at Source says nothing of it", "none", "x264", { smallestBytes: 60e6 }, null,
      "This clip may be too large to upload to some platforms. Consider trimming it to reduce the file size further."],
    ["nothing applies", "none", "hardware", {}, null, ""],
  ])("note: %s", (_, level, encoder, fields, height, text) => {
    const source = estimate(fields);
    expect(noteLine(level, encoder, source, resolution(level, height, source))).toBe(text);
  });

  it("offers every height while the source is unknown", () => {
    expect(resolutionChoices(null).map((choice) => choice.value)).toEqual(["source", "1440", "1080", "720", "480"]);
    expect(resolution("none", 720, null)).toMatchObject({ shown: 720, scaled: false });
  });
});

const reelClip = (id: number, fields: Parameters<typeof clipItem>[1], segments: ReelClip["segments"]): ReelClip => ({
  ...clipItem(id, fields),
  segments,
});

describe("what the export sends", () => {
  it.each([
    [" my/reel? ", "my_reel_"],
    ['a<b>c:d"e\\f|g*h', "a_b_c_d_e_f_g_h"],
    ["   ", "quillmarsh_export"],
    ["", "quillmarsh_export"],
  ])("cleans %j to %j", (name, cleaned) => {
    expect(cleanFileName(name)).toBe(cleaned);
  });

  it("names a fresh export after the local date and time", () => {
    expect(defaultFileName(new Date(2026, 4, 7, 9, 3))).toBe("quillmarsh_export_260507_0903");
  });

  it("sends each clip's closed segments in order, a clip without one whole, and only the choices that say something", () => {
    const reel = [
      reelClip(1, { file_path: "/clips/a.mp4", audio_tracks: ["Mix", "Game", "Mic"] }, [{ start: 6, end: 8 }, { start: 1, end: 3 }, { start: 9, end: null }]),
      reelClip(2, { file_path: "/clips/b.mp4", duration_s: null }, [{ start: 2, end: null }]),
    ];
    const plain = exportSpec(reel, { filename: " my/reel? ", level: "none", height: null, encoder: "x264", tracks: [], separate: false });
    expect(plain).toEqual({
      clips: [
        { filePath: "/clips/a.mp4", segments: [{ start: 1, end: 3 }, { start: 6, end: 8 }] },
        { filePath: "/clips/b.mp4", segments: [{ start: 0, end: 15 }] },
      ],
      filename: "my_reel_",
    });
    const full = exportSpec(reel, {
      filename: "x",
      level: "small",
      height: 720,
      encoder: "x264",
      tracks: [
        { label: "Game", level: { gain: 1, muted: false } },
        { label: "Mic", level: { gain: 0.5, muted: true } },
      ],
      separate: true,
    });
    expect(full).toMatchObject({
      optimise: { level: "small", encoder: "x264" },
      output_height: 720,
      audio: { layout: "separate", tracks: [{ label: "Game", gain: 1, muted: false }, { label: "Mic", gain: 0.5, muted: true }] },
    });
  });

  it("names one shared match, or how many, in the facts", () => {
    const one = [reelClip(1, { match_id: "900", hero_id: 1 }, []), reelClip(2, { match_id: "900", hero_id: 1 }, [])];
    const heroes = Object.fromEntries(HEROES.map((hero) => [hero.id, hero]));
    expect(factsLine(one, heroes, 65)).toBe(`${HEROES.find((hero) => hero.id === 1)?.name} · 2 clips · 1:05 · 900`);
    const three = [1, 2, 3].map((id) => reelClip(id, { match_id: String(id), hero_id: null }, []));
    expect(factsLine(three, heroes, null)).toBe("3 clips · 3 matches");
    expect(factsLine([reelClip(4, { match_id: null, hero_id: null }, [])], heroes, null)).toBe("1 clip");
  });

  it("splits the saved path into its name and folder", () => {
    expect(splitPath("/home/me/Quillmarsh/exported/my_reel_.mp4")).toEqual({ name: "my_reel_.mp4", folder: "/home/me/Quillmarsh/exported" });
    expect(splitPath("C:\\exports\\reel.mp4")).toEqual({ name: "reel.mp4", folder: "C:\\exports" });
    expect(splitPath("reel.mp4")).toEqual({ name: "reel.mp4", folder: null });
  });
});
