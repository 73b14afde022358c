// Essence: three faceted crystals; a flying shard is one crystal in the
// current text colour.
export function EssenceIcon({ className = "essence-icon" }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
      <path d="M12 2 16 9 12 22 8 9Z" fill="#69E799" />
      <path d="M12 2 12 22M8 9h8" stroke="#C8FADC" strokeWidth="0.8" fill="none" />
      <path d="M5 8 8 12 6 19 3 13Z" fill="#69E799" transform="rotate(-12 5 13)" />
      <path d="M5 8 5.5 19" stroke="#C8FADC" strokeWidth="0.6" fill="none" transform="rotate(-12 5 13)" />
      <path d="M19 8 21 13 18 19 16 12Z" fill="#69E799" transform="rotate(12 19 13)" />
      <path d="M19 8 18.5 19" stroke="#C8FADC" strokeWidth="0.6" fill="none" transform="rotate(12 19 13)" />
    </svg>
  );
}

const SHARD_PATHS = {
  large: { body: "M12 1 17 9 12 23 7 9Z", facets: "M12 1 12 23M7 9h10" },
  small: { body: "M12 4 16 10 12 20 8 10Z", facets: "M12 4 12 20M8 10h8" },
};

// A shard element for the flight layer, built outside React.
export function makeShardElement(large: boolean, _mirrored: boolean, width: number): HTMLElement {
  const shape = large ? SHARD_PATHS.large : SHARD_PATHS.small;
  const element = document.createElement("span");
  element.className = "quest-shard";
  element.style.width = `${width}px`;
  element.style.height = `${width}px`;
  element.innerHTML =
    `<svg viewBox="0 0 24 24" width="100%" height="100%" aria-hidden="true">` +
    `<path d="${shape.body}" fill="currentColor"/>` +
    `<path d="${shape.facets}" stroke="#C8FADC" stroke-width="0.8" fill="none"/></svg>`;
  return element;
}
