// Retries of one failing request: after a failure the next try waits 5 s,
// and every further failure doubles the wait up to 5 min. A success, or a
// request for another key (a new game build, say), starts afresh. A try
// already under way for the key is never started again beside it.
export const RETRY_FIRST_MS = 5_000;
export const RETRY_LONGEST_MS = 300_000;

export interface RetryTry {
  succeeded(): void;
  failed(): void;
}

export class RetryBackoff {
  private key: string | null = null;
  private failures = 0;
  private nextAt = 0;
  private running: object | null = null;

  constructor(private readonly now: () => number = Date.now) {}

  // A try for `key` now, or null while one runs or the wait lasts.
  begin(key: string): RetryTry | null {
    if (key !== this.key) {
      this.key = key;
      this.failures = 0;
      this.running = null;
    }
    if (this.running || (this.failures > 0 && this.now() < this.nextAt)) return null;
    const token = {};
    this.running = token;
    // An outcome of a try that a newer key replaced changes nothing.
    const end = (failed: boolean) => {
      if (this.running !== token) return;
      this.running = null;
      if (!failed) {
        this.failures = 0;
        return;
      }
      this.nextAt = this.now() + Math.min(RETRY_FIRST_MS * 2 ** Math.min(this.failures, 16), RETRY_LONGEST_MS);
      this.failures += 1;
    };
    return { succeeded: () => end(false), failed: () => end(true) };
  }
}
