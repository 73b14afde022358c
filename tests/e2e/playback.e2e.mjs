// e2e-desktop: --audio
// e2e-timeout: 180
// A clip played as users see it: on a machine without graphics hardware the
// web view is composited without GL, which no other test's WebDriver
// session gets. The clip's video and sound are decoded and its time runs,
// the picture moves on the screen (read from the X server), a seek lands
// and plays on, and nothing reports an error.
//   node playback.e2e.mjs <program> <webui-dir> <artifact-dir>   (inside scripts/with-desktop --audio)
import { execFileSync } from "node:child_process";
import path from "node:path";

import { clipLibrary, previewRunsOn, seekEditorPreview } from "./clip_library.mjs";
import { desktopShot, runSession, waitFor } from "./harness.mjs";

const library = clipLibrary({
  rows: (row) => [row(1, { match_id: "52001", hero_id: 1, event_type: "kill", duration_s: 12, width: 640, height: 360,
    events: [{ type: "kill", timestamp: 4 }], impact_score: 400 })],
  media: { 1: { seconds: 12, size: "640x360" } },
});

// The sound server's playback streams, each { application, corked }.
const soundStreams = () => {
  const listing = execFileSync("pactl", ["list", "sink-inputs"], { encoding: "utf8", timeout: 5000 });
  return listing.split(/^Sink Input #/m).slice(1).map((block) => ({
    application: /application\.process\.binary = "([^"]*)"/.exec(block)?.[1] ?? /application\.name = "([^"]*)"/.exec(block)?.[1] ?? "?",
    corked: /^\s*Corked: yes/m.test(block),
  }));
};

// How much a picture varies (0 for one flat colour), and in how many pixels
// two pictures differ.
const spread = (file) => Number(execFileSync("convert", [file, "-colorspace", "gray", "-format", "%[fx:standard_deviation]", "info:"],
  { encoding: "utf8" }));
const differing = (a, b) => {
  try {
    execFileSync("compare", ["-metric", "AE", "-fuzz", "4%", a, b, "null:"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
    return 0;
  } catch (error) {
    return Number(String(error.stderr).trim().split(/\s/)[0]) || 0;
  }
};

await runSession(
  async ({ driver, check, dataDir, artifacts, sessionLog, shot, jsProblems }) => {
    const script = (body, ...args) => driver.executeScript(body, ...args);
    const media = () =>
      script(`const v = document.querySelector(".editor-player__video");
              if (!v) return null;
              const r = v.getBoundingClientRect();
              const quality = v.getVideoPlaybackQuality?.();
              return { t: v.currentTime, paused: v.paused, readyState: v.readyState, error: v.error?.code ?? null,
                       duration: v.duration, muted: v.muted, volume: v.volume,
                       frames: quality?.totalVideoFrames ?? null, dropped: quality?.droppedVideoFrames ?? null,
                       rect: [r.left, r.top, r.width, r.height].map(Math.round) };`);

    check("the program was started with the compositing users get (without GL)",
      sessionLog().includes("hardware acceleration policy set to never"), "no log line of the acceleration policy");

    await waitFor("the companion frame", () => script(`return !!document.querySelector(".companion-frame")`), 30000);
    await script(`document.querySelector('[data-track-id="desktop.nav.tab.highlights"]').click()`);
    await waitFor("the clip card", () => script(`return !!document.querySelector('.clip-card[data-clip-id="1"]')`), 15000);
    await script(`document.querySelector('.clip-card[data-clip-id="1"]').click()`);

    // Playing: the time runs on its own and both streams are decoded.
    const { started, first, later } = await previewRunsOn(media);
    check("the clip plays: its time runs, readyState at least 3, no error",
      started && later.t > first.t + 0.5 && later.readyState >= 3 && later.error === null, JSON.stringify({ first, later }));
    // A machine that other work keeps busy drops a frame now and then; a
    // view that cannot show the video drops them all.
    check("its video frames are decoded as it plays, most of them shown",
      later.frames > first.frames && later.dropped * 4 <= later.frames, JSON.stringify({ first, later }));
    const sound = soundStreams();
    check("its sound plays: the web view has a stream on the sound server that runs, not muted",
      sound.some((stream) => /WebKit/i.test(stream.application) && !stream.corked) && !later.muted && later.volume > 0,
      JSON.stringify({ sound, later }));

    // The picture on the screen: the clip's test pattern, moving.
    const [left, top, width, height] = later.rect;
    const whole = desktopShot(path.join(artifacts, "e2e-playback-playing.png"));
    const cut = (from, to) => (execFileSync("convert", [from, "-crop", `${width}x${height}+${left}+${top}`, "+repage", to]), to);
    const frameA = cut(whole, path.join(artifacts, "e2e-playback-frame-a.png"));
    await new Promise((resolve) => setTimeout(resolve, 1200));
    const frameB = cut(desktopShot(path.join(artifacts, "e2e-playback-later.png")), path.join(artifacts, "e2e-playback-frame-b.png"));
    const pictured = { spread: spread(frameA), changed: differing(frameA, frameB), area: width * height };
    check("the video is drawn on the screen and moves: its area shows the pattern and changes while it plays",
      width > 100 && height > 50 && pictured.spread > 0.1 && pictured.changed > pictured.area / 200, JSON.stringify(pictured));

    // A seek lands and the clip plays on from there.
    await seekEditorPreview(script, 8);
    const seeked = await waitFor("the seek to 8 s", async () => (await script(`return window.__seeked`)) && (await media()).readyState >= 2,
      10000).catch(() => false);
    const landed = await media();
    check("a seek to 8 s lands: seeked fires, the time at 8 s, readyState at least 2",
      seeked && landed.t >= 7.9 && landed.t < 9.5 && landed.error === null, JSON.stringify(landed));
    const playsOn = await waitFor("the play after the seek", async () => (await media()).t > landed.t + 0.5, 10000).catch(() => false);
    const after = await media();
    check("after the seek it plays on with no error", playsOn && after.error === null && !after.paused, JSON.stringify(after));
    await shot("e2e-playback");

    const problems = jsProblems();
    check("no js problems", problems.length === 0, problems.join("\n"));
  },
  { ...library.editorSession({ clips: [] }), userCompositing: true },
);
