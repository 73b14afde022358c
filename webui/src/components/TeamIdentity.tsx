// A side's logo and name picture from the game-assets service; the side's
// name as text when the pictures cannot be loaded.
import { useState } from "react";

import { gameAssetUrl } from "../services/gameAssets";
import "./pictures.css";

const TEAMS = {
  2: {
    name: "HIDDEN KING",
    logo: "/assets-api-res/images/hud/core/icon_team1.webp",
    title: "/assets-api-res/images/hud/core/team1_patron_logo.webp",
  },
  3: {
    name: "ARCHMOTHER",
    logo: "/assets-api-res/images/hud/core/icon_team2.webp",
    title: "/assets-api-res/images/hud/core/team2_patron_logo.webp",
  },
} as const;

export const teamName = (team: 2 | 3): string => TEAMS[team].name;

export function TeamIdentity({ team }: { team: 2 | 3 }) {
  const identity = TEAMS[team];
  const [logoFailed, setLogoFailed] = useState(false);
  const [titleFailed, setTitleFailed] = useState(false);
  const logo = gameAssetUrl(identity.logo);
  const title = gameAssetUrl(identity.title);
  return (
    <span className={`team-identity team-identity--${team === 2 ? "amber" : "sapphire"}`}>
      {logo && !logoFailed && (
        <img className="team-identity__logo" src={logo} alt="" onError={() => setLogoFailed(true)} />
      )}
      {title && !titleFailed ? (
        <img className="team-identity__title" src={title} alt={identity.name} onError={() => setTitleFailed(true)} />
      ) : (
        <span className="team-identity__name">{identity.name}</span>
      )}
    </span>
  );
}
