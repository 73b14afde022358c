// The ingestion guide: an overlay over the whole window with three
// sections that open and close by their headings. Escape, the close button
// or a press outside the panel closes it.
import { ChevronDown, ChevronRight, X } from "lucide-react";
import { useId, useRef, useState, type ReactNode } from "react";

import { trapTab, useEscape, useFocusReturn } from "../../components/focusTrap";
import { useModalLayer } from "../../components/useModalLayer";

interface Step {
  title: ReactNode;
  text: ReactNode;
  wide?: boolean;
}

const b = (text: string) => <strong>{text}</strong>;

const SECTIONS: ReadonlyArray<{ title: string; intro?: ReactNode; numbered: boolean; steps: Step[] }> = [
  {
    title: "Initial Setup",
    intro:
      "The companion needs to see your in-game match history once, to find matches that never reached Quillmarsh. This only takes a minute.",
    numbered: true,
    steps: [
      { title: "Launch Deadlock", text: "The companion attaches automatically." },
      { title: "Open Profile > Match History in game", text: "The companion reads each page as it loads." },
      { title: "Set your match filter to All Matches", text: "So no matches in your history are missed." },
      {
        title: "Page through to the end",
        text: "Keep clicking Next until the last page. Every page you open is remembered.",
      },
    ],
  },
  {
    title: "Using the Tool",
    intro:
      "The five boxes in the left panel show where every match stands. They are also filters: click one to show only those matches, click it again to show everything. The filter icon next to Refresh narrows the list by game mode (Standard, Ranked, Street Brawl, Coop Bot), on its own or together with a status box.",
    numbered: true,
    steps: [
      {
        title: "Run Check All Matches",
        text: (
          <>
            Click the {b("Not Ingested")} box and start the check. Matches with data already online are ingested; the
            rest move to {b("Needs Action")}.
          </>
        ),
      },
      {
        title: (
          <>
            Work through {b("Needs Action")}
          </>
        ),
        text: (
          <>
            Click the {b("Needs Action")} box, then {b("Copy Next ID")}. Paste the ID into the search box on the{" "}
            {b("Watch")} screen in Deadlock (the projector in the hideout). Opening the match in your in-game history
            works too.
          </>
        ),
      },
      {
        title: "Load the MVP screen",
        text: "When a match loads its MVP screen, the companion picks it up automatically. No need to wait between pastes, each match joins the queue.",
      },
      {
        title: (
          <>
            Let {b("Queued")} Matches Process
          </>
        ),
        text: 'Processing runs while you keep pasting and continues until the queue is clear. Matches flip to "Ingested" on their own.',
      },
    ],
  },
  {
    title: "Having Issues?",
    numbered: false,
    steps: [
      {
        title: "Limited in-game history",
        text: "Deadlock only shows a limited window of your history in game, so older matches can't be picked up here. Matches already on Quillmarsh are unaffected.",
        wide: true,
      },
      {
        title: "Hit a rate limit?",
        text: (
          <>
            Valve limits how much match data you can download at once. If pasted IDs stop loading, click{" "}
            {b("Hit Rate Limit")} in the {b("Queued")} view: matches you already pasted keep collecting, the rest return
            to {b("Needs Action")}. Come back later and click {b("Resume Ingestion")}.
          </>
        ),
      },
      {
        title: "Match will not load?",
        text: (
          <>
            If Deadlock says it failed to download a match's data, select the match and click {b("No data in game")}.
            Retry it any time from the {b("Unavailable")} box.
          </>
        ),
      },
    ],
  },
];

export function IngestionGuide({ onClose }: { onClose: () => void }) {
  const [open, setOpen] = useState<readonly boolean[]>([true, false, false]);
  const panel = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const titleId = useId();
  const isTop = useModalLayer(true);
  useFocusReturn(true, panel, closeButton);
  useEscape(true, onClose, isTop);
  return (
    <div
      className="ingestion-guide__backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        className="ingestion-guide"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onKeyDown={trapTab}
      >
        <header className="ingestion-guide__header">
          <h2 id={titleId} className="ingestion-guide__title">
            Match Ingestion Guide
          </h2>
          <button ref={closeButton} type="button" className="icon-button" aria-label="Close" title="Close" onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </header>
        <div className="ingestion-guide__body">
          {SECTIONS.map((section, index) => {
            const expanded = open[index];
            const List = section.numbered ? "ol" : "ul";
            return (
              <section key={section.title} className="ingestion-guide__section">
                <h3 className="ingestion-guide__section-heading">
                  <button
                    type="button"
                    className="ingestion-guide__toggle"
                    aria-expanded={expanded}
                    onClick={() => setOpen((all) => all.map((value, i) => (i === index ? !value : value)))}
                  >
                    {expanded ? <ChevronDown aria-hidden="true" /> : <ChevronRight aria-hidden="true" />}
                    {section.title}
                  </button>
                </h3>
                {expanded && (
                  <div className="ingestion-guide__section-body">
                    {section.intro && <p className="ingestion-guide__intro">{section.intro}</p>}
                    <List className={section.numbered ? "ingestion-guide__steps" : "ingestion-guide__issues"}>
                      {section.steps.map((step, i) => (
                        <li key={i} className={step.wide ? "is-wide" : undefined}>
                          {section.numbered && <span className="ingestion-guide__number">{i + 1}</span>}
                          <span>
                            <span className="ingestion-guide__step-title">{step.title}</span>
                            <span className="ingestion-guide__step-text">{step.text}</span>
                          </span>
                        </li>
                      ))}
                    </List>
                  </div>
                )}
              </section>
            );
          })}
        </div>
      </div>
    </div>
  );
}
