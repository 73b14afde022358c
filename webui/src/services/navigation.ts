// The companion frame's navigation items, the destinations the home page's
// quick actions link to, and the frame's landmarks the tour points at.
export interface NavItem {
  id: string;
  label: string;
  path: string;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { id: "home", label: "Home", path: "/" },
  { id: "lobby", label: "Lobby", path: "/lobby" },
  { id: "highlights", label: "Highlights", path: "/highlights" },
  { id: "lfg", label: "LFG", path: "/lfg" },
  { id: "other", label: "4 in a Row", path: "/other" },
];

export const NAV_TRACK_PREFIX = "desktop.nav";

// The class of the header's account section, which the first-run tour's
// last step points at.
export const ACCOUNT_SECTION_CLASS = "account-section";

export interface Destination {
  id: string;
  path: string;
  icon: "Users" | "History" | "Video" | "Gamepad2" | "Settings";
  label: string;
  description: string;
}

export const DESTINATIONS: readonly Destination[] = [
  { id: "lobby", path: "/lobby", icon: "Users", label: "Current Match", description: "View live match data" },
  {
    id: "ingest",
    path: "/ingest",
    icon: "History",
    label: "Match Ingestion",
    description: "See what's on Quillmarsh and ingest missing games",
  },
  { id: "highlights", path: "/highlights", icon: "Video", label: "Highlights", description: "View and edit your clips" },
  { id: "lfg", path: "/lfg", icon: "Users", label: "Find A Group", description: "Find or create a party" },
  {
    id: "other",
    path: "/other",
    icon: "Gamepad2",
    label: "4 in a Row",
    description: "Pass the time while you queue or while dead",
  },
  {
    id: "settings",
    path: "/settings",
    icon: "Settings",
    label: "Settings",
    description: "Change your Quillmarsh Rarivuzaz settings",
  },
];

export const DESTINATION_PATHS: Readonly<Record<string, string>> = Object.fromEntries(
  DESTINATIONS.map((destination) => [destination.id, destination.path]),
);
