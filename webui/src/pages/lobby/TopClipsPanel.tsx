// The player's best recent clips as buttons that open each in Highlights:
// thumbnail (over the local-media scheme, a film icon when there is none),
// duration, grade and hero.
import { Film, Play } from "lucide-react";
import { useState } from "react";
import { useNavigate } from "react-router";

import { ClipGradeBadge } from "../../components/ClipGradeBadge";
import { fileUrl } from "../../services/bridge";
import type { Hero } from "../../services/catalog";
import type { ClipItem } from "../../services/notices";
import { HeroPicture } from "../../components/HeroPicture";

export function clipDurationText(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return "0:00";
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

function thumbnailOf(path: string | null): string | null {
  if (typeof path !== "string" || path === "") return null;
  try {
    return fileUrl(path);
  } catch {
    return null;
  }
}

function Thumbnail({ path }: { path: string | null }) {
  const url = thumbnailOf(path);
  const [failed, setFailed] = useState<string | null>(null);
  if (!url || failed === url)
    return (
      <span className="top-clip__thumb top-clip__thumb--none">
        <Film aria-hidden="true" />
      </span>
    );
  return <img className="top-clip__thumb" src={url} alt="" onError={() => setFailed(url)} />;
}

// The grade and, on hover, how the score came about: the badge's own one
// tooltip, and no stop of its own inside the clip's button.
export function GradedClipBadge({ clip, compact = false }: { clip: ClipItem; compact?: boolean }) {
  return (
    <span className="top-clip__grade">
      <ClipGradeBadge clip={clip} compact={compact} focusable={false} />
    </span>
  );
}

export function TopClipsPanel({ clips, heroesById }: { clips: readonly ClipItem[]; heroesById: Readonly<Record<number, Hero>> }) {
  const navigate = useNavigate();
  return (
    <section className="top-clips">
      <div className="lobby-eyebrow">From your recent games</div>
      <h3 className="lobby-title">Your top clips</h3>
      <p className="lobby-text">Your best-scoring moments from your last few matches. Click one to open it in Highlights.</p>
      <div className="top-clips__list">
        {clips.map((clip, index) => {
          const hero = typeof clip.heroId === "number" ? heroesById[clip.heroId] : undefined;
          const heroName = typeof hero?.name === "string" ? hero.name : "Unknown Hero";
          const hasId = clip.id !== null && clip.id !== undefined && clip.id !== "";
          return (
            <button
              key={hasId ? String(clip.id) : `clip-${index}`}
              type="button"
              className="top-clip"
              data-clip-id={hasId ? String(clip.id) : undefined}
              title={`Open ${heroName} in Highlights`}
              onClick={() => navigate(hasId ? `/highlights?clipId=${encodeURIComponent(String(clip.id))}` : "/highlights")}
            >
              <span className="top-clip__media">
                <Thumbnail path={clip.thumbnailPath} />
                <span className="top-clip__duration">{clipDurationText(clip.duration)}</span>
                <Play className="top-clip__play" aria-hidden="true" />
                <GradedClipBadge clip={clip} compact />
              </span>
              <span className="top-clip__hero">
                <HeroPicture hero={hero} kind="card" className="top-clip__hero-icon" />
                <span className="top-clip__hero-name">{heroName}</span>
              </span>
            </button>
          );
        })}
      </div>
    </section>
  );
}
