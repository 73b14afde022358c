// Asks the program to scan the game's resident match history when the
// home page opens and each time the reader turns from not attached to
// attached (the first attached status after the page opened counts as
// one). Two answers would lose that scan for good, so they keep it owed
// and it is asked again on the next attached status:
//  - "no live snapshot yet": the attach's own status comes before the
//    first live read, so the first ask is often declined;
//  - "another scan is already running": the program counts the declined
//    pass as a scan and answers "scanned recently" for the next 300 s, so
//    the next ask is forced.
// Any other answer, a failure included, settles the attach. What is owed
// outlives the page: the frame often takes the player to the current
// match on the first live read, and the scan is then asked when the home
// page opens again.
import { historyScanIngest } from "../../services/commands";

export const NOT_READ_YET = "no live snapshot yet";
export const SCAN_BUSY = "another scan is already running";

export interface OwedScan {
  owed: boolean;
  force: boolean;
}

// One per page load.
const carried: OwedScan = { owed: false, force: false };

export class AttachScan {
  private attached = false;
  private asking = false;
  private stopped = false;
  // Counts attaches, so an answer for an earlier one settles nothing.
  private generation = 0;

  constructor(
    private readonly ask: (force: boolean) => Promise<unknown> = (force) => historyScanIngest(force),
    private readonly memory: OwedScan = carried,
  ) {}

  // The page's own ask, when it opens.
  start(): void {
    void this.send();
  }

  onStatus(status: { attached?: unknown } | null | undefined): void {
    if (this.stopped) return;
    if (status?.attached !== true) {
      this.attached = false;
      this.memory.owed = false;
      return;
    }
    if (!this.attached) {
      this.attached = true;
      this.memory.owed = true;
      this.generation += 1;
    }
    if (this.memory.owed && !this.asking) void this.send();
  }

  stop(): void {
    this.stopped = true;
  }

  get pending(): boolean {
    return this.memory.owed;
  }

  private async send(): Promise<void> {
    const generation = this.generation;
    const force = this.memory.force;
    this.memory.force = false;
    this.asking = true;
    let skipped: unknown = null;
    try {
      const reply = (await this.ask(force)) as { skipped?: unknown } | null;
      skipped = reply !== null && typeof reply === "object" ? reply.skipped : null;
    } catch {
      // Failures are ignored; the scan is not asked again for this attach.
    }
    this.asking = false;
    if (skipped === SCAN_BUSY) this.memory.force = true;
    if (this.stopped) return;
    const declined = skipped === NOT_READ_YET || skipped === SCAN_BUSY;
    if (generation !== this.generation) {
      // An attach came while this ask was out: it is asked for now.
      if (this.memory.owed && this.attached) void this.send();
    } else if (!declined) {
      this.memory.owed = false;
    }
  }
}
