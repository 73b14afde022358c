// One flat row of tabs. The active tab is the one whose path is the
// current path exactly; the row keeps it centred when it overflows.
import { useEffect, useRef } from "react";

import type { NavItem } from "../services/navigation";

export const CENTRE_DELAY_MS = 100;

interface NavTabsProps {
  items: readonly NavItem[];
  currentPath: string;
  trackPrefix: string;
  onSelect: (id: string) => void;
}

export function NavTabs({ items, currentPath, trackPrefix, onSelect }: NavTabsProps) {
  const row = useRef<HTMLDivElement | null>(null);
  const activeId = items.find((item) => item.path === currentPath)?.id ?? null;

  useEffect(() => {
    if (!activeId) return;
    const timer = setTimeout(() => {
      const container = row.current;
      const tab = container?.querySelector<HTMLElement>(`[data-nav-id="${activeId}"]`);
      if (!container || !tab || container.scrollWidth <= container.clientWidth) return;
      const left = Math.max(0, tab.offsetLeft - (container.clientWidth - tab.offsetWidth) / 2);
      container.scrollTo({ left, behavior: "smooth" });
    }, CENTRE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [activeId]);

  return (
    <div ref={row} className="nav-tabs" role="tablist">
      {items.map((item) => {
        const active = item.id === activeId;
        return (
          <button
            key={item.id}
            type="button"
            role="tab"
            aria-selected={active}
            className={active ? "nav-tab active" : "nav-tab"}
            data-nav-id={item.id}
            data-track-id={`${trackPrefix}.tab.${item.id}`}
            data-track-type="tab"
            onClick={() => onSelect(item.id)}
          >
            {item.label}
          </button>
        );
      })}
    </div>
  );
}
