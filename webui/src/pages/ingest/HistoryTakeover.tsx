// In place of the match grid while the companion has not seen the game's
// match history yet: what to do once, with each step ticked when done.
import { Check } from "lucide-react";

import { join } from "../../look";

export interface TakeoverState {
  attached: boolean;
  rowsRead: boolean;
  complete: boolean;
}

const STEPS = [
  { key: "attached", title: "Launch Deadlock", text: "The companion attaches automatically." },
  { key: "rowsRead", title: "Open Profile > Match History in game", text: "The companion reads each page as it loads." },
  {
    key: "complete",
    title: "Page through to the end",
    text: "Keep clicking Next until the last page. Every page you open is remembered.",
  },
] as const;

export function HistoryTakeover({ state }: { state: TakeoverState }) {
  return (
    <div className="history-takeover">
      <h3 className="history-takeover__title">Build your match history</h3>
      <p className="history-takeover__text">
        To find matches that never reached Quillmarsh, the companion needs to see your in-game match history once. This
        takes a minute and only has to be done one time.
      </p>
      <ol className="history-takeover__steps">
        {STEPS.map((step, index) => {
          const done = state[step.key];
          return (
            <li key={step.key} className={join("history-takeover__step", done && "is-done")}>
              <span className="history-takeover__marker" aria-label={done ? "Done" : `Step ${index + 1}`}>
                {done ? <Check aria-hidden="true" /> : index + 1}
              </span>
              <span>
                <span className="history-takeover__step-title">{step.title}</span>
                <span className="history-takeover__step-text">{step.text}</span>
              </span>
            </li>
          );
        })}
      </ol>
    </div>
  );
}
