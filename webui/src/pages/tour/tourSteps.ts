// The first-run tour's eleven steps: the route each shows, the element it
// explains (found by the global class names and tab tracking ids the pages
// carry) and where its card goes.
import { ACCOUNT_SECTION_CLASS } from "../../services/navigation";

export type TourSide = "center" | "top" | "bottom" | "left" | "right";
export type TourAlign = "start" | "center" | "end";
export type TourIcon = "zap" | "navigation" | "users" | "video" | "gamepad" | "rocket";

export interface TourStep {
  id: string;
  title: string;
  description: string;
  descriptionSignedIn?: string;
  icon: TourIcon;
  navigateTo: string;
  targetSelector: string | null;
  tooltipPosition: TourSide;
  tooltipAlign?: TourAlign;
  isWelcome?: boolean;
  welcomeContent?: {
    tagline: string;
    primaryFeature: { title: string; description: string };
    ctaText: string;
  };
}

const tab = (id: string) => `[data-track-id="desktop.nav.tab.${id}"]`;

export const TOUR_STEPS: readonly TourStep[] = [
  {
    id: "welcome",
    title: "Welcome to the Quillmarsh Rarivuzaz",
    description: "",
    icon: "zap",
    navigateTo: "/",
    targetSelector: null,
    tooltipPosition: "center",
    isWelcome: true,
    welcomeContent: {
      tagline: "Augment Your Deadlock Experience",
      primaryFeature: {
        title: "Featuring Automatic Match Ingestion",
        description:
          "With the Quillmarsh Rarivuzaz, as soon as your game finishes it is ingested automatically and the status of your game is tracked so you know when it's ready. That isn't all we've been cooking though, take the tour to find out about our other features!",
      },
      ctaText: "Take a quick tour",
    },
  },
  {
    id: "nav-tabs",
    title: "Navigation",
    description:
      "Use these tabs or the Quick Actions panel on the home page to get around. Click next or use the arrow keys to continue the tour.",
    icon: "navigation",
    navigateTo: "/",
    targetSelector: ".desktop-nav-container",
    tooltipPosition: "bottom",
  },
  {
    id: "lobby",
    title: "Lobby",
    description:
      "The lobby tab gives you a live overview of your current match. See players, items, net worth, KDA, and other stats.",
    icon: "users",
    navigateTo: "/lobby",
    targetSelector: tab("lobby"),
    tooltipPosition: "bottom",
  },
  {
    id: "highlights",
    title: "Highlights",
    description:
      "Enable manual recording in settings to clip your best plays, or turn on auto highlights for automatic kill/death/assist recording.",
    icon: "video",
    navigateTo: "/highlights",
    targetSelector: tab("highlights"),
    tooltipPosition: "bottom",
  },
  {
    id: "highlights-gallery",
    title: "Clip Gallery",
    description:
      "Browse and filter your clips by hero, event type, or game mode. Add clips to the editor or delete any you don't want.",
    icon: "video",
    navigateTo: "/highlights",
    targetSelector: ".gallery-panel",
    tooltipPosition: "right",
  },
  {
    id: "highlights-editor",
    title: "Editor",
    description:
      "Edit your clips while waiting for your next match. Trim, cut, and combine clips into one, then export them to share all from within the app. Drag clips to reorder them in the timeline.",
    icon: "video",
    navigateTo: "/highlights",
    targetSelector: ".highlights-editor-column",
    tooltipPosition: "left",
  },
  {
    id: "lfg",
    title: "Find A Group",
    description: "Open up your party publicly, or find a party to play with (Requires Steam sign-in).",
    icon: "users",
    navigateTo: "/lfg",
    targetSelector: tab("lfg"),
    tooltipPosition: "bottom",
  },
  {
    id: "lfg-modes",
    title: "Create & Browse",
    description:
      "Set your preferred region, rank range, heroes, amount of players, and queue type. Make your party public and let others apply or find an existing group to play with.",
    icon: "users",
    navigateTo: "/lfg",
    targetSelector: ".lfg-control-panel",
    tooltipPosition: "right",
  },
  {
    id: "connect4",
    title: "Queue Games",
    description:
      "Kill the queue boredom by playing 4 in a Row while you wait. Challenge your friends to casual matches or compete in ranked games.",
    icon: "gamepad",
    navigateTo: "/other",
    targetSelector: tab("other"),
    tooltipPosition: "bottom",
  },
  {
    id: "connect4-modes",
    title: "Game Modes",
    description:
      "Play casual matches live or asynchronously, allowing you to take your turn during respawn timers or between matches. Our fully implemented Glicko rating system allows you to queue for an asynchronous ranked match and compete for the #1 spot (requires Steam sign-in).",
    icon: "gamepad",
    navigateTo: "/other",
    targetSelector: ".c4-control-panel",
    tooltipPosition: "right",
  },
  {
    id: "complete",
    title: "All Set",
    description:
      "Sign in through Steam to unlock ranked 4 in a Row, lfg features, earn essence for match ingestion, and sync your stats. Replay this tour anytime in Settings > Support.",
    descriptionSignedIn:
      "Click your profile to quickly access your stats on Quillmarsh. Essence earned for ingesting games with the app will go to the signed in account so you can keep on customising. Replay this tour anytime in Settings > Support.",
    icon: "rocket",
    navigateTo: "/",
    targetSelector: `.${ACCOUNT_SECTION_CLASS}`,
    tooltipPosition: "bottom",
    tooltipAlign: "end",
  },
];
