// The Social tab: Discord presence with what it shows, and the live-match
// broadcast. All of it goes into the draft; while presence is on, a card
// under its switch says whether the Discord client answers.
import { useState } from "react";

import { discordStatus } from "../../services/commands";
import { useStandingEffect } from "../../services/useStandingEffect";
import { note, SettingGroup, SettingRow, Toggle } from "../../components/settingControls";
import { sectionOf, type SettingsTabProps } from "./tabTypes";

export const DISCORD_POLL_MS = 5000;

interface SocialSwitch {
  key: string;
  label: string;
  description: string;
  // How a stored value reads: on only when exactly true, or on unless false.
  onWhen: "true" | "notFalse";
}

const PRESENCE_DETAILS: readonly SocialSwitch[] = [
  {
    key: "onlyWhenInGame",
    label: "Only Show When in Game",
    description: "Only show your Discord status while Deadlock is running",
    onWhen: "true",
  },
  {
    key: "showMatchStatus",
    label: "Show Match Status",
    description: "Display match phase (In Menu, In Match, etc.)",
    onWhen: "notFalse",
  },
  {
    key: "showHeroName",
    label: "Show Hero Name",
    description: "Display your current hero in your Discord status",
    onWhen: "notFalse",
  },
  {
    key: "showProfileButton",
    label: "Show Profile Button",
    description: "Add a button link to your Quillmarsh profile",
    onWhen: "notFalse",
  },
];

const isOn = (value: unknown, onWhen: SocialSwitch["onWhen"]) => (onWhen === "true" ? value === true : value !== false);

// Asks at once and every 5 s while `active`; anything but a clear yes
// reads as not detected.
export function useDiscordConnected(active: boolean): boolean {
  const [connected, setConnected] = useState(false);
  useStandingEffect(
    (run) => {
      setConnected(false);
      if (!active) return;
      const ask = () =>
        discordStatus().then(
          run.keep((reply: Awaited<ReturnType<typeof discordStatus>>) => setConnected(reply?.connected === true)),
          run.keep(() => setConnected(false)),
        );
      void ask();
      const timer = setInterval(() => void ask(), DISCORD_POLL_MS);
      return () => clearInterval(timer);
    },
    [active],
  );
  return connected;
}

function DiscordStatusCard({ connected }: { connected: boolean }) {
  return (
    <div className={connected ? "discord-status is-connected" : "discord-status"} role="status">
      <span className="discord-status__dot" aria-hidden="true" />
      {connected ? "Connected to Discord" : "Discord not detected"}
    </div>
  );
}

export function SocialSettings({ draft, onChange }: SettingsTabProps) {
  const social = sectionOf(draft, "social");
  const presence = social.discordRichPresence === true;
  const connected = useDiscordConnected(presence);

  return (
    <div className="settings-tab settings-tab--social">
      <SettingGroup title="Discord">
        <SettingRow
          label="Enable Discord Rich Presence"
          description="Show your Deadlock activity status on your Discord profile"
          below={presence ? <DiscordStatusCard connected={connected} /> : null}
        >
          <Toggle
            label="Enable Discord Rich Presence"
            checked={presence}
            onChange={(next) => onChange("social", "discordRichPresence", next)}
          />
        </SettingRow>
        {PRESENCE_DETAILS.map((entry) => (
          <SettingRow key={entry.key} label={entry.label} description={entry.description} disabled={!presence}
            className="setting-row--nested">
            <Toggle
              label={entry.label}
              checked={isOn(social[entry.key], entry.onWhen)}
              disabled={!presence}
              onChange={(next) => onChange("social", entry.key, next)}
            />
          </SettingRow>
        ))}
        {note("Discord Rich Presence shows your general activity status. Your rank, stats, and performance data are not shared.")}
      </SettingGroup>
      <SettingGroup title="Quillmarsh">
        <SettingRow
          label="Broadcast Live Matches on Quillmarsh"
          description="While you play, your current match (players and scores) appears in Quillmarsh's live games. Requires being signed in. Matches you spectate are never shared."
        >
          <Toggle
            label="Broadcast Live Matches on Quillmarsh"
            checked={social.liveGamePush !== false}
            onChange={(next) => onChange("social", "liveGamePush", next)}
          />
        </SettingRow>
      </SettingGroup>
    </div>
  );
}
