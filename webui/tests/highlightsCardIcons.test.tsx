// The clip card's CSS icons: each is the picture lucide's component draws,
// and every icon a card asks for has its picture.
import { cleanup, fireEvent, render } from "@testing-library/react";
import { Check, Clapperboard, Copy, FolderOpen, Pencil, Play, Star, Trash2, Video, type LucideIcon } from "lucide-react";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";

import { ClipGallery } from "../src/pages/highlights/gallery/ClipGallery";
import { defaultFilters, DEFAULT_SORT } from "../src/pages/highlights/filters/clipFilters";
import { storageFigure } from "../src/pages/highlights/gallery/storage";
import { fakeShellForEachTest } from "./fakeShell";
import { clipItem } from "./fixtures/clips/records";
import { heroesById } from "./fixtures/heroes";

const sheet = readFileSync(resolve(__dirname, "../src/pages/highlights/card/cardIcons.css"), "utf8");

// The pictures the sheet holds, by name.
const pictures = new Map(
  Array.from(sheet.matchAll(/\.card-icon--([\w-]+) \{\n {2}--card-icon: url\("data:image\/svg\+xml,([^"]*)"\);\n\}/g), ([, name, data]) => [
    name,
    decodeURIComponent(data.replaceAll("'", '"')),
  ]),
);

// Lucide's markup as a mask: black on nothing, without its class names.
const asMask = (Icon: LucideIcon, filled = false) =>
  renderToStaticMarkup(filled ? <Icon fill="currentColor" /> : <Icon />)
    .replace(/ class="[^"]*"/, "")
    .replace(' aria-hidden="true"', "")
    .replaceAll("currentColor", "#000");

const LUCIDE: [string, LucideIcon, boolean?][] = [
  ["star", Star],
  ["star-filled", Star, true],
  ["pencil", Pencil],
  ["clapperboard", Clapperboard],
  ["folder-open", FolderOpen],
  ["copy", Copy],
  ["check", Check],
  ["trash", Trash2],
  ["play", Play],
  ["video", Video],
];

describe("card icons", () => {
  it("are lucide's pictures, each once", () => {
    expect([...pictures.keys()].sort()).toEqual(LUCIDE.map(([name]) => name).sort());
    for (const [name, Icon, filled] of LUCIDE) expect(pictures.get(name), name).toBe(asMask(Icon, filled));
  });

  describe("in a card", () => {
    fakeShellForEachTest();

    it("name only pictures the sheet has, in both views, favourited or not and without a thumbnail", () => {
      const clips = [clipItem(1, { pinned: true }), clipItem(2, { thumbnail_path: null })];
      for (const viewMode of ["grid", "compact"] as const) {
        render(
          <ClipGallery
            clips={clips}
            loading={false}
            heroesById={heroesById()}
            storage={storageFigure(clips, 20)}
            sort={{ ...DEFAULT_SORT }}
            filters={defaultFilters()}
            filtersActive={false}
            viewMode={viewMode}
            layout="flat"
            selectedClipId={null}
            reelIds={new Set()}
            filterPanelOpen={false}
            onFilterPanelToggle={() => {}}
            onFilterPanelClose={() => {}}
            onViewModeChange={() => {}}
            onSelectClip={() => {}}
            onAddToEditor={() => {}}
            onClipDeleted={() => {}}
            onClipPatched={() => {}}
            onClipsDeleted={() => {}}
          />,
        );
        for (const card of document.querySelectorAll(".clip-card")) fireEvent.pointerEnter(card);
        const asked = new Set(
          Array.from(document.querySelectorAll(".clip-card [class*='card-icon--']"), (element) =>
            Array.from(element.classList).filter((name) => name.startsWith("card-icon--")),
          ).flat(),
        );
        expect(asked.size).toBeGreaterThanOrEqual(7);
        for (const name of asked) expect(pictures.has(name.slice("card-icon--".length)), name).toBe(true);
        expect(document.querySelector(".clip-card svg")).toBeNull();
        cleanup();
      }
    });
  });
});
