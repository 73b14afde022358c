// "Welcome back" with the player's avatar and name, and the three status
// switches: auto-tracking (always on), capture and Discord presence. The
// two switches appear once the preferences have loaded.
import { Camera, CircleCheckBig, MessageCircleMore, TriangleAlert } from "lucide-react";

import type { AccountUser } from "../../services/account";
import type { HomeSwitches } from "./useHomePreferences";

export const ENCODER_WARNING =
  "Highlights are set to record with the CPU (x264) encoder, which can impact in-game performance. Pick a GPU encoder in Settings → Highlights if your hardware supports one.";

interface GreetingCardProps {
  user: AccountUser;
  switches: HomeSwitches | null;
  warning: boolean;
  onToggleCapture: () => void;
  onToggleDiscord: () => void;
}

function captureTitle(switches: HomeSwitches, warning: boolean): string | undefined {
  if (warning) return undefined;
  if (switches.fullMatch) return "Recording full matches (click to turn off)";
  return switches.autoCapture ? "Click to disable auto capture" : "Click to enable auto capture";
}

export function GreetingCard({ user, switches, warning, onToggleCapture, onToggleDiscord }: GreetingCardProps) {
  const name = typeof user.name === "string" && user.name !== "" ? user.name : "Player";
  const avatar = typeof user.avatarUrl === "string" && user.avatarUrl !== "" ? user.avatarUrl : null;
  const captureOn = switches !== null && (switches.autoCapture || switches.fullMatch);
  const warn = captureOn && warning;
  return (
    <section className="home-greeting">
      <div className="home-greeting__who">
        {avatar && <img className="home-greeting__avatar" src={avatar} alt="" />}
        <div className="home-greeting__text">
          <span className="home-greeting__hello">Welcome back</span>
          <span className="home-greeting__name">{name}</span>
        </div>
      </div>
      <div className="home-greeting__badges">
        <span className="home-switch is-active home-switch--static">
          <CircleCheckBig aria-hidden="true" />
          Auto-tracking
        </span>
        {switches && (
          <button
            type="button"
            className={`home-switch home-switch--capture${captureOn ? " is-active" : ""}${warn ? " is-warning" : ""}`}
            aria-pressed={captureOn}
            title={captureTitle(switches, warn)}
            aria-describedby={warn ? "home-encoder-warning" : undefined}
            onClick={onToggleCapture}
          >
            {warn ? <TriangleAlert aria-hidden="true" /> : <Camera aria-hidden="true" />}
            {switches.fullMatch ? "Match Capture" : "Auto Capture"}
          </button>
        )}
        {switches && (
          <button
            type="button"
            className={`home-switch home-switch--discord${switches.discord ? " is-active" : ""}`}
            aria-pressed={switches.discord}
            title={switches.discord ? "Click to disable Discord Rich Presence" : "Click to enable Discord Rich Presence"}
            onClick={onToggleDiscord}
          >
            <MessageCircleMore aria-hidden="true" />
            Discord RPC
          </button>
        )}
      </div>
      {warn && (
        <p id="home-encoder-warning" className="home-greeting__warning" role="note">
          {ENCODER_WARNING}
        </p>
      )}
    </section>
  );
}
