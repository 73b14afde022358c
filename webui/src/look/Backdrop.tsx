// The dimmed skyline behind the whole window; it never takes the pointer.
export function Backdrop() {
  return <div className="backdrop" aria-hidden="true" />;
}
