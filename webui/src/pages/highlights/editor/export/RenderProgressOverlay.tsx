// Over the editor while an export runs and once it is done: the progress
// bar with Cancel, then where the reel was saved: the file's name, and the
// folder by its own name (the whole path on hover) beside "Open Folder".
import { CircleCheckBig, FolderOpen, LoaderCircle } from "lucide-react";

import { captureOpenFolder } from "../../../../services/commands";
import type { ExportRun } from "./useExport";

export function splitPath(path: string): { name: string; folder: string | null } {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? { name: path, folder: null } : { name: path.slice(cut + 1), folder: path.slice(0, cut) };
}

export function RenderProgressOverlay({ run, onCancel, onDone }: { run: ExportRun; onCancel(): void; onDone(): void }) {
  if (!run.running && !run.complete) return null;
  if (run.complete && run.outputPath) {
    const { name, folder } = splitPath(run.outputPath);
    return (
      <div className="render-overlay" role="dialog" aria-modal="true" aria-label="Export Complete!">
        <CircleCheckBig className="render-overlay__done-icon" aria-hidden="true" />
        <h3 className="render-overlay__title">Export Complete!</h3>
        <p className="render-overlay__saved">Saved as:</p>
        <p className="render-overlay__file" title={run.outputPath}>
          {name}
        </p>
        <div className="render-overlay__folder-row">
          {folder !== null && (
            <span className="render-overlay__folder" title={folder}>
              <FolderOpen aria-hidden="true" />
              {splitPath(folder).name || folder}
            </span>
          )}
          <button
            type="button"
            className="styled-button"
            onClick={() =>
              captureOpenFolder("exported").catch((failure) => console.error("[RenderProgressOverlay] open folder failed:", failure))
            }
          >
            Open Folder
          </button>
        </div>
        <div className="render-overlay__actions">
          <button type="button" className="styled-button variant-primary" onClick={onDone}>
            Done
          </button>
        </div>
      </div>
    );
  }
  const shown = Math.round(run.percent);
  return (
    <div className="render-overlay" role="dialog" aria-modal="true" aria-label="Exporting">
      <LoaderCircle className="render-overlay__spinner qm-spin" aria-hidden="true" />
      <h3 className="render-overlay__title">Exporting...</h3>
      <div className="render-overlay__bar" role="progressbar" aria-label="Export progress" aria-valuemin={0} aria-valuemax={100} aria-valuenow={shown}>
        <div className="render-overlay__fill" style={{ width: `${Math.min(100, Math.max(0, run.percent))}%` }} />
      </div>
      <p className="render-overlay__percent">{`${shown}%`}</p>
      <button type="button" className="styled-button" onClick={onCancel}>
        Cancel
      </button>
    </div>
  );
}
