// The count of open modal layers. While any is open the body carries
// "modal-open", and the stylesheet hides the page's fixed advertising
// layers, so no ad surface shows over a dialog.
let openLayers = 0;

const MODAL_CLASS = "modal-open";

export function openModal(): void {
  openLayers += 1;
  document.body.classList.add(MODAL_CLASS);
}

export function closeModal(): void {
  openLayers = Math.max(0, openLayers - 1);
  if (openLayers === 0) document.body.classList.remove(MODAL_CLASS);
}

export function openModalCount(): number {
  return openLayers;
}
