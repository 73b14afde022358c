export { CompanionFrame } from "./CompanionFrame";
export { ErrorBoundary } from "./ErrorBoundary";
export { DESTINATIONS, DESTINATION_PATHS, NAV_ITEMS, type Destination, type NavItem } from "../services/navigation";
export { NavTabs } from "./NavTabs";
export { SetupBanner } from "./SetupBanner";
export { TitleBar } from "../components/TitleBar";
