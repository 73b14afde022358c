// The modal question that guards destructive actions. It never closes
// itself: the caller clears `open` from its handlers.
import { useRef, type ReactNode } from "react";

import { AlertDialogFrame } from "./AlertDialogFrame";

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
  // The button that takes the focus on opening; the cancel button unless
  // the question leads to the confirm.
  initialFocus?: "cancel" | "confirm";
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
  initialFocus = "cancel",
}: ConfirmDialogProps) {
  const cancel = useRef<HTMLButtonElement | null>(null);
  const confirm = useRef<HTMLButtonElement | null>(null);
  return (
    <AlertDialogFrame
      className="confirm-dialog"
      variantClass={`confirm-dialog--${variant}`}
      title={title}
      text={message}
      onDismiss={onDismiss ?? onCancel}
      initialFocus={initialFocus === "confirm" ? confirm : cancel}
    >
      <div className="confirm-dialog__actions">
        <button ref={cancel} type="button" className="styled-button variant-secondary" onClick={onCancel}>
          {cancelLabel}
        </button>
        <button
          ref={confirm}
          type="button"
          className={variant === "danger" ? "styled-button variant-danger" : "styled-button variant-primary"}
          onClick={onConfirm}
        >
          {confirmLabel}
        </button>
      </div>
    </AlertDialogFrame>
  );
}
