// The modal question that guards destructive actions. It never closes
// itself: the caller clears `open` from its handlers.
import { useId, useRef, type ReactNode } from "react";

import { trapTab, useEscape, useFocusReturn } from "./focusTrap";
import { useModalLayer } from "./useModalLayer";

interface ConfirmDialogProps {
  open: boolean;
  title?: string;
  message?: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  onConfirm: () => void;
  onCancel: () => void;
  onDismiss?: () => void;
  variant?: "default" | "danger";
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  if (!props.open) return null;
  return <OpenConfirmDialog {...props} />;
}

function OpenConfirmDialog({
  title = "Confirm",
  message,
  confirmLabel = "Confirm",
  cancelLabel = "Cancel",
  onConfirm,
  onCancel,
  onDismiss,
  variant = "default",
}: ConfirmDialogProps) {
  const dialog = useRef<HTMLDivElement | null>(null);
  const cancel = useRef<HTMLButtonElement | null>(null);
  const titleId = useId();
  const messageId = useId();
  const dismiss = onDismiss ?? onCancel;

  useModalLayer(true);
  useFocusReturn(true, dialog, cancel);
  useEscape(true, dismiss);

  return (
    <div
      className="confirm-dialog__backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) dismiss();
      }}
    >
      <div
        ref={dialog}
        className={`confirm-dialog confirm-dialog--${variant}`}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={messageId}
        onKeyDown={trapTab}
      >
        <h2 id={titleId} className="confirm-dialog__title">
          {title}
        </h2>
        <div id={messageId} className="confirm-dialog__message">
          {message}
        </div>
        <div className="confirm-dialog__actions">
          <button ref={cancel} type="button" className="styled-button variant-secondary" onClick={onCancel}>
            {cancelLabel}
          </button>
          <button
            type="button"
            className={variant === "danger" ? "styled-button variant-danger" : "styled-button variant-primary"}
            onClick={onConfirm}
          >
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
