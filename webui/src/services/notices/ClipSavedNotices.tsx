// The layer of saved-clip notices: one at a time, oldest first, each shown
// for 5000 ms of time the pointer is not over it.
import { Film, Play, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { useHeroesById } from "../catalog";
import { useFeed } from "../stores/feedStore";
import { clipNoticeContent } from "./clipNotice";
import { clipSavedQueue, type QueuedClip } from "./clipSavedQueue";

export const NOTICE_MS = 5000;
// Without an exit animation to wait for (reduced motion, no stylesheet)
// the notice leaves after this long.
const EXIT_FALLBACK_MS = 600;

export function ClipSavedNotices() {
  // Reading the queue keeps its `clip_saved` subscription.
  const queue = useFeed(clipSavedQueue.feed);
  const first = queue[0];
  if (!first) return null;
  return <ClipSavedNotice key={first.uid} entry={first} />;
}

function ClipSavedNotice({ entry }: { entry: QueuedClip }) {
  const heroesById = useHeroesById();
  const content = clipNoticeContent(entry.item, heroesById);
  const [leaving, setLeaving] = useState(false);
  const [pictureFailed, setPictureFailed] = useState(false);
  // What ends the notice once it has left: this entry alone, or the queue.
  const ending = useRef<"one" | "all">("one");
  const remaining = useRef(NOTICE_MS);
  const shownSince = useRef(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const element = useRef<HTMLDivElement | null>(null);
  const finished = useRef(false);

  const stopTimer = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const run = () => {
    stopTimer();
    shownSince.current = Date.now();
    timer.current = setTimeout(() => setLeaving(true), remaining.current);
  };
  const pause = () => {
    if (timer.current === null) return;
    stopTimer();
    remaining.current = Math.max(0, remaining.current - (Date.now() - shownSince.current));
  };
  const finish = () => {
    if (finished.current) return;
    finished.current = true;
    if (ending.current === "all") clipSavedQueue.clear();
    else clipSavedQueue.remove(entry.uid);
  };

  useEffect(() => {
    run();
    return stopTimer;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a notice lives as long as its entry: its timer starts once, and `run` reads only refs
  }, []);

  useEffect(() => {
    if (!leaving) return;
    stopTimer();
    const node = element.current;
    const animated = node && typeof getComputedStyle === "function" ? getComputedStyle(node).animationName : "none";
    const fallback = setTimeout(finish, !animated || animated === "none" ? 0 : EXIT_FALLBACK_MS);
    return () => clearTimeout(fallback);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `finish` and `stopTimer` read only refs and this notice's entry
  }, [leaving]);

  const gradeKey = content.grade?.key ?? "none";
  return (
    <div
      ref={element}
      className={`clip-toast clip-toast--${gradeKey}${leaving ? " is-leaving" : ""}`}
      role="status"
      onMouseEnter={() => {
        if (!leaving) pause();
      }}
      onMouseLeave={() => {
        if (!leaving) run();
      }}
      onAnimationEnd={(event) => {
        if (leaving && event.animationName === "clip-toast-out") finish();
      }}
    >
      <div className="clip-toast__picture">
        {content.picture && !pictureFailed ? (
          <img src={content.picture.src} alt="" onError={() => setPictureFailed(true)} />
        ) : (
          <Film aria-hidden="true" />
        )}
        <Play className="clip-toast__play" aria-hidden="true" />
      </div>
      <div className="clip-toast__body">
        <div className="clip-toast__head">
          <span className="clip-toast__title">{content.title}</span>
          {content.grade && <span className={`clip-toast__grade grade-${content.grade.key}`}>{content.grade.label}</span>}
        </div>
        {content.chips.length > 0 && (
          <div className="clip-toast__chips">
            {content.chips.map((chip) => (
              <span key={chip.type} className={`clip-toast__chip chip-${chip.type}`}>
                {chip.text}
              </span>
            ))}
          </div>
        )}
        <div className="clip-toast__foot">
          {content.points && <span className="clip-toast__points">{content.points}</span>}
          {content.meta && <span className="clip-toast__meta">{content.meta}</span>}
        </div>
      </div>
      <button
        type="button"
        className="clip-toast__close"
        aria-label="Dismiss highlight notifications"
        title="Dismiss"
        onClick={() => {
          ending.current = "all";
          setLeaving(true);
        }}
      >
        <X aria-hidden="true" />
      </button>
    </div>
  );
}
