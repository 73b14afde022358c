// The balance number during a claim: each credited share counts it up in
// 220 ms (ease-out cubic) and pulses it. It writes the element directly;
// the panel's own value stays put until the claim ends.
export const COUNT_MS = 220;

const easeOutCubic = (p: number) => 1 - (1 - p) ** 3;

export class BalanceCounter {
  private value: number;
  private frame: number | null = null;

  constructor(
    private readonly element: () => HTMLElement | null,
    start: number,
    private readonly reducedMotion: boolean,
  ) {
    this.value = start;
  }

  private write(n: number): void {
    const element = this.element();
    if (element) element.textContent = Math.round(n).toLocaleString();
  }

  add(share: number): void {
    const from = this.value;
    const to = from + share;
    this.value = to;
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    if (this.reducedMotion || typeof requestAnimationFrame !== "function") {
      this.write(to);
      return;
    }
    const element = this.element();
    element?.animate?.([{ transform: "scale(1)" }, { transform: "scale(1.09)" }, { transform: "scale(1)" }], {
      duration: COUNT_MS,
    });
    const began = performance.now();
    const step = (now: number) => {
      const p = Math.min(1, (now - began) / COUNT_MS);
      this.write(from + (to - from) * easeOutCubic(p));
      this.frame = p < 1 ? requestAnimationFrame(step) : null;
    };
    this.frame = requestAnimationFrame(step);
  }

  stop(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
  }
}
