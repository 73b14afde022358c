// Asks the program to scan the game's resident match history each time the
// reader turns from not attached to attached. The attach's own status
// comes before the first live read, so the first ask is often declined
// with "no live snapshot yet"; the scan then stays owed and is asked again
// on each attached status until any other answer comes.
import { historyScanIngest } from "../../services/commands";

export const NOT_READ_YET = "no live snapshot yet";

export class AttachScan {
  private attached = false;
  private owed = false;
  private asking = false;
  private stopped = false;
  // Counts attaches, so an answer for an earlier one settles nothing.
  private generation = 0;

  constructor(private readonly ask: () => Promise<unknown> = () => historyScanIngest(false)) {}

  // The mount's scan.
  start(): void {
    void this.send(false);
  }

  onStatus(status: { attached?: unknown } | null | undefined): void {
    if (this.stopped) return;
    const attached = status?.attached === true;
    if (!attached) {
      this.attached = false;
      this.owed = false;
      return;
    }
    if (!this.attached) {
      this.attached = true;
      this.owed = true;
      this.generation += 1;
    }
    if (this.owed && !this.asking) void this.send(true);
  }

  stop(): void {
    this.stopped = true;
  }

  get pending(): boolean {
    return this.owed;
  }

  // Only an ask made for an attach settles it: the mount's ask may have
  // left before the game attached.
  private async send(forAttach: boolean): Promise<void> {
    const generation = this.generation;
    this.asking = true;
    let declinedUnread = false;
    try {
      const reply = (await this.ask()) as { skipped?: unknown } | null;
      declinedUnread = reply !== null && typeof reply === "object" && reply.skipped === NOT_READ_YET;
    } catch {
      // Failures are ignored; the scan is not asked again for this attach.
    }
    this.asking = false;
    if (this.stopped) return;
    if (forAttach && !declinedUnread && generation === this.generation) this.owed = false;
    else if (this.owed && this.attached && (!forAttach || generation !== this.generation)) void this.send(true);
  }
}
