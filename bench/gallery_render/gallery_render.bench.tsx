// The gallery's first commit over a library of 2000 clips against one of 40,
// in the page's default grouped layout (matches of six clips), with React's
// production build: drawing only the rows in view keeps the large library's
// first frame close to the small one's.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";

import { ClipGallery, type ClipGalleryProps } from "../../webui/src/pages/highlights/gallery/ClipGallery";
import { defaultFilters, DEFAULT_SORT } from "../../webui/src/pages/highlights/filters/clipFilters";
import { storageFigure } from "../../webui/src/pages/highlights/gallery/storage";
import { toClipItems, type ClipItem } from "../../webui/src/services/notices";

const NOW = Date.UTC(2026, 4, 20);
const KINDS = ["kill", "assist", "death", "ult", "parry", "burst", "rejuv", "manual"];

function library(count: number): ClipItem[] {
  return toClipItems(
    Array.from({ length: count }, (_, index) => ({
      id: index + 1,
      match_id: String(40_000_000 + Math.floor(index / 6)),
      hero_id: (index % 30) + 1,
      event_type: KINDS[index % KINDS.length],
      created_at: NOW - index * 90_000,
      file_path: `/clips/clip_${index + 1}.mp4`,
      duration_s: 8 + (index % 20),
      game_mode: "Normal",
      match_mode: index % 3 ? "Unranked" : "Ranked",
      thumbnail_path: `/clips/thumbs/clip_${index + 1}.jpg`,
      events: [
        { type: KINDS[index % KINDS.length], timestamp: 2 },
        { type: "kill", timestamp: 5 },
      ],
      file_size_bytes: 20_000_000 + index * 1000,
      impact_score: (index * 37) % 2000,
      pinned: index % 11 === 0,
      title: index % 7 === 0 ? `Clip ${index}` : null,
      match_offset_s: index % 2 ? (index % 6) * 40 : null,
    })),
  );
}

const noop = () => {};
const props = (clips: ClipItem[]): ClipGalleryProps => ({
  clips,
  loading: false,
  heroesById: {},
  storage: storageFigure(clips, 20),
  sort: { ...DEFAULT_SORT },
  filters: defaultFilters(),
  filtersActive: false,
  viewMode: "grid",
  layout: "grouped",
  selectedClipId: null,
  reelIds: new Set(),
  filterPanelOpen: false,
  onFilterPanelToggle: noop,
  onFilterPanelClose: noop,
  onViewModeChange: noop,
  onSelectClip: noop,
  onAddToEditor: noop,
  onClipDeleted: noop,
  onClipPatched: noop,
  onClipsDeleted: noop,
});

const small = props(library(40));
const large = props(library(2000));
// The bridge the cards ask about their platform.
Object.defineProperty(window, "__QM__", {
  value: { platform: "linux", invoke: () => new Promise(() => {}), listen: () => new Promise(() => {}) },
});

// Mounted into a fresh root and committed at once, then taken down.
const firstCommit = (given: ClipGalleryProps) => () => {
  const container = document.body.appendChild(document.createElement("div"));
  const root = createRoot(container);
  flushSync(() => root.render(<ClipGallery {...given} />));
  root.unmount();
  container.remove();
};

describe("gallery first commit", () => {
  bench("40 clips", firstCommit(small), { time: 1500, warmupTime: 300 });
  bench("2000 clips", firstCommit(large), { time: 1500, warmupTime: 300 });
});
