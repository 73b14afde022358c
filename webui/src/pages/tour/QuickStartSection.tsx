// The welcome card's quick start: automatic highlights and Discord presence
// on or off, with their main sub-switches, written through the preferences
// store one change after another. Nothing shows until the preferences are
// read.
import { useState } from "react";

import { join } from "../../look";
import { discordApply } from "../../services/commands";
import { UserPreferences, type PreferenceStore } from "../../services/prefs";
import { useStandingEffect } from "../../services/useStandingEffect";

interface Toggles {
  autoHighlights: boolean;
  kills: boolean;
  deaths: boolean;
  assists: boolean;
  presence: boolean;
  matchStatus: boolean;
  heroName: boolean;
  profileButton: boolean;
}

type Section = Record<string, unknown> | undefined;
const section = (value: unknown): Section =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : undefined;

export function togglesFrom(document: Record<string, unknown>): Toggles {
  const highlights = section(document.highlights);
  const social = section(document.social);
  return {
    autoHighlights: highlights?.enabled === true,
    kills: highlights?.captureKills !== false,
    deaths: highlights?.captureDeaths === true,
    assists: highlights?.captureAssists !== false,
    presence: social?.discordRichPresence === true,
    matchStatus: social?.showMatchStatus !== false,
    heroName: social?.showHeroName !== false,
    profileButton: social?.showProfileButton !== false,
  };
}

function Switch({ label, on, onFlip, className }: { label: string; on: boolean; onFlip: () => void; className?: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      className={join("quick-start__switch", on && "is-on", className)}
      onClick={onFlip}
    >
      <span className="quick-start__track" aria-hidden="true">
        <span className="quick-start__thumb" />
      </span>
      <span className="quick-start__label">{label}</span>
    </button>
  );
}

const applyPresence = () => {
  discordApply().catch(() => {});
};

export function QuickStartSection({ store = UserPreferences }: { store?: PreferenceStore }) {
  const [toggles, setToggles] = useState<Toggles | null>(null);
  useStandingEffect(
    (run) => {
      void store
        .load()
        .then(run.keep((document: unknown) => setToggles(togglesFrom(document as Record<string, unknown>))));
    },
    [store],
  );
  if (!toggles) return null;

  // One write a flip, naming every member the flip changes.
  const flipHighlights = () => {
    const on = !toggles.autoHighlights;
    setToggles(on ? { ...toggles, autoHighlights: true, kills: true, deaths: false, assists: false } : { ...toggles, autoHighlights: false });
    const members: Record<string, unknown> = { enabled: on, autoCaptureEnabled: on };
    if (on) Object.assign(members, { captureKills: true, captureDeaths: false, captureAssists: false });
    void store.updateSection("highlights", members);
  };
  const flipCapture = (field: "kills" | "deaths" | "assists", key: string) => {
    const on = !toggles[field];
    setToggles({ ...toggles, [field]: on });
    void store.set("highlights", key, on);
  };
  const flipSocial = (field: "presence" | "matchStatus" | "heroName" | "profileButton", key: string) => {
    const on = !toggles[field];
    setToggles({ ...toggles, [field]: on });
    void store.set("social", key, on).then(applyPresence);
  };

  return (
    <section className="quick-start" aria-label="Quick Start">
      <h3 className="quick-start__title">Quick Start</h3>
      <p className="quick-start__warning">
        Recording gameplay uses additional system resources. Do not enable this if your hardware struggles to run the game.
      </p>
      <Switch label="Auto Highlights" on={toggles.autoHighlights} onFlip={flipHighlights} className="quick-start__switch--highlights" />
      {toggles.autoHighlights && (
        <div className="quick-start__subs">
          <Switch label="Kills" on={toggles.kills} onFlip={() => flipCapture("kills", "captureKills")} />
          <Switch label="Deaths" on={toggles.deaths} onFlip={() => flipCapture("deaths", "captureDeaths")} />
          <Switch label="Assists" on={toggles.assists} onFlip={() => flipCapture("assists", "captureAssists")} />
        </div>
      )}
      <Switch label="Discord Rich Presence" on={toggles.presence} onFlip={() => flipSocial("presence", "discordRichPresence")}
        className="quick-start__switch--presence" />
      {toggles.presence && (
        <div className="quick-start__subs">
          <Switch label="Match Status" on={toggles.matchStatus} onFlip={() => flipSocial("matchStatus", "showMatchStatus")} />
          <Switch label="Hero Name" on={toggles.heroName} onFlip={() => flipSocial("heroName", "showHeroName")} />
          <Switch label="Profile Button" on={toggles.profileButton} onFlip={() => flipSocial("profileButton", "showProfileButton")} />
        </div>
      )}
      <p className="quick-start__hint">For full options, check App Settings</p>
    </section>
  );
}
