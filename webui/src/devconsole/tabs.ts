// The console's tabs, in their groups and order.
export type TabId = "live" | "lobby" | "cache" | "clips" | "watermark" | "buildlab" | "explorer" | "api";

export interface ConsoleTab {
  group: string;
  id: TabId;
  label: string;
  description: string;
}

export const CONSOLE_TABS: readonly ConsoleTab[] = [
  { group: "Live data", id: "live", label: "Live", description: "In-match roster & stats" },
  { group: "Live data", id: "lobby", label: "Lobby", description: "Party / pre-game lobby" },
  { group: "Post-match", id: "cache", label: "Cache", description: "Saved match metadata" },
  { group: "Capture", id: "clips", label: "Clips", description: "Recorded replay clips" },
  { group: "Capture", id: "watermark", label: "Watermark", description: "Preview burn-in placement" },
  { group: "Build Lab", id: "buildlab", label: "Build Lab+", description: "Stat calc vs in-game" },
  { group: "Dev", id: "explorer", label: "Explorer", description: "Live entities & schema" },
  { group: "Dev", id: "api", label: "API & Events", description: "Run commands · watch events" },
];

export function tabGroups(): { group: string; tabs: ConsoleTab[] }[] {
  const groups: { group: string; tabs: ConsoleTab[] }[] = [];
  for (const tab of CONSOLE_TABS) {
    const last = groups[groups.length - 1];
    if (last && last.group === tab.group) last.tabs.push(tab);
    else groups.push({ group: tab.group, tabs: [tab] });
  }
  return groups;
}
