// The signed-out home page: quick actions, and what the companion does with
// the sign-in button.
import { Clapperboard, Gamepad2, Users, Video, type LucideIcon } from "lucide-react";

import { SteamSignInButton } from "../../components/SteamSignInButton";
import { Panel } from "../../look";
import { HomeColumns } from "./HomeColumns";

export const FEATURE_CARDS: ReadonlyArray<{ title: string; description: string; icon: LucideIcon }> = [
  { title: "Live Match Data", description: "View lobby details and live match stats as they happen.", icon: Users },
  {
    title: "Queue Games",
    description: "Play 4 in a Row while waiting for your match, with casual and ranked play",
    icon: Gamepad2,
  },
  {
    title: "Auto Capture Highlights",
    description: "Set up highlight capture to automatically record your kills and assists",
    icon: Video,
  },
  { title: "Clip Editor", description: "Trim, combine, and export clips right from the Quillmarsh Rarivuzaz", icon: Clapperboard },
  { title: "Looking for Group", description: "Find teammates or create a party to queue with other players", icon: Users },
];

export function SignedOutHome() {
  return (
    <HomeColumns variant="signed-out">
      <Panel title="Features" className="home-features" contentClassName="home-features__content">
        <div className="home-features__top">
          <div className="home-feature home-feature--sign-in">
            <img className="home-feature__logo" src="/qm-desktop-companion-logo.svg" alt="Quillmarsh Desktop Rarivuzaz" />
            <SteamSignInButton />
          </div>
          <div className="home-feature">
            <span className="home-feature__title">Automatic Match Tracking</span>
            <span className="home-feature__text">
              Every match you play is automatically tracked and uploaded to your Quillmarsh profile. No setup, no manual
              uploads - just play and your matches are ingested.
            </span>
          </div>
        </div>
        <div className="home-features__grid">
          {FEATURE_CARDS.map(({ title, description, icon: Icon }) => (
            <div key={title} className="home-feature">
              <Icon className="home-feature__icon" aria-hidden="true" />
              <span className="home-feature__title">{title}</span>
              <span className="home-feature__text">{description}</span>
            </div>
          ))}
        </div>
      </Panel>
    </HomeColumns>
  );
}
