// The shared states of a page's main read. A rejected read shows
// `ErrorNotice` with its text, never the empty-list text.
import { CircleAlert, LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";

import { errorText } from "../services/notices/errorText";

export { errorText };

export function LoadingState({ label = "Loading..." }: { label?: string }) {
  return (
    <div className="state state--loading" role="status">
      <LoaderCircle className="qm-spin" aria-hidden="true" />
      <span>{label}</span>
    </div>
  );
}

export function EmptyState({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="state state--empty">
      <div className="state__title">{title}</div>
      {children && <div className="state__text">{children}</div>}
    </div>
  );
}

export function ErrorNotice({ error, onRetry }: { error: unknown; onRetry?: () => void }) {
  return (
    <div className="state state--error" role="alert">
      <CircleAlert aria-hidden="true" />
      <span className="state__text">{errorText(error)}</span>
      {onRetry && (
        <button type="button" className="styled-button" onClick={onRetry}>
          Retry
        </button>
      )}
    </div>
  );
}
