// Which match may open the verdict: one at a time, each at most once per
// page life. A match that arrives while another owns the screen is skipped
// for good; one refused for a passing reason is released and forgotten so
// its next event may try again.
export type VerdictRoad = "live" | "catch-up";

export class VerdictClaims {
  private readonly handled = new Set<string>();
  private owner: string | null = null;

  get ownerId(): string | null {
    return this.owner;
  }

  has(matchId: string): boolean {
    return this.handled.has(matchId);
  }

  claim(matchId: string, road: VerdictRoad): boolean {
    if (this.handled.has(matchId)) return false;
    this.handled.add(matchId);
    if (this.owner !== null) {
      console.info(`[verdict] skipping match ${matchId} (${road}) — match ${this.owner} already owns the screen`);
      return false;
    }
    this.owner = matchId;
    return true;
  }

  release(matchId: string, forget: boolean): void {
    if (this.owner === matchId) this.owner = null;
    if (forget) this.handled.delete(matchId);
  }
}
