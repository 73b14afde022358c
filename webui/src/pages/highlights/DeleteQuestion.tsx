// The page's delete questions (a clip, the ticked clips, a preset): the
// shared confirmation dialog in its danger form, laid over the whole page
// from wherever it is asked, so no card or panel clips it.
import { createPortal } from "react-dom";

import { ConfirmDialog } from "../../components";

export function DeleteQuestion({ title, message, onCancel, onConfirm }: {
  title: string;
  message: string;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return createPortal(
    <ConfirmDialog
      open
      title={title}
      message={message}
      confirmLabel="Delete"
      cancelLabel="Cancel"
      variant="danger"
      onCancel={onCancel}
      onConfirm={onConfirm}
    />,
    document.body,
  );
}
