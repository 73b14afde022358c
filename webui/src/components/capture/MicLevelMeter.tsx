// The microphone's peak level during a test: a meter from −60 dB (empty)
// to 0 dB (full scale), with the level in figures beside it.
export const METER_FLOOR_DB = -60;

export const meterFill = (peak: number) => (Math.min(0, Math.max(METER_FLOOR_DB, peak)) - METER_FLOOR_DB) / -METER_FLOOR_DB;

export function MicLevelMeter({ peak }: { peak: number }) {
  const shown = Math.min(0, Math.max(METER_FLOOR_DB, peak));
  return (
    <div className="mic-level">
      <meter
        className="mic-level__meter"
        min={METER_FLOOR_DB}
        max={0}
        low={-18}
        high={-6}
        optimum={-30}
        value={shown}
        aria-label="Microphone level"
        data-peak={peak}
        style={{ ["--mic-fill" as string]: meterFill(peak) }}
      />
      <span className="mic-level__value">{peak <= METER_FLOOR_DB ? `< ${METER_FLOOR_DB}` : peak.toFixed(1)} dB</span>
    </div>
  );
}
