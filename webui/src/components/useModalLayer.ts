import { useEffect } from "react";

import { closeModal, openModal } from "../services/notices/modalCounter";

// The modal counter rises while `open` holds and falls on closing or removal.
export function useModalLayer(open: boolean): void {
  useEffect(() => {
    if (!open) return;
    openModal();
    return closeModal;
  }, [open]);
}
