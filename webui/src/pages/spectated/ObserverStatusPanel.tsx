// Whether the observer machine is attached to the game, and the one thing
// to know: spectating a match to its end is all it takes.
import { Panel } from "../../look";
import type { ReaderStatus } from "../../services/types";

export function ObserverStatusPanel({ status }: { status: ReaderStatus | null }) {
  const attached = Boolean(status?.attached);
  const build = status?.build_id;
  return (
    <Panel title="Observer Status" className="observer-status">
      <div className="observer-status__line">
        <span className={attached ? "observer-status__dot is-attached" : "observer-status__dot"} aria-hidden="true" />
        <span>{attached ? "Attached to Deadlock" : "Waiting for Deadlock"}</span>
      </div>
      {attached && build !== undefined && build !== null && build !== "" && (
        <div className="observer-status__build">build {String(build)}</div>
      )}
      <p className="observer-status__hint">
        Spectate the match to the end. The result uploads to Quillmarsh automatically the moment it finishes. Nothing to
        click.
      </p>
    </Panel>
  );
}
