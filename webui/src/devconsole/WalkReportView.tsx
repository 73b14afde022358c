// The last entity walk: the three key classes, the game state and the
// class census.
import type { WalkReport } from "../services/generated/types";

function Mark({ ok, label }: { ok: boolean; label: string }) {
  return (
    <span className={`dc-mark ${ok ? "dc-mark--ok" : "dc-mark--bad"}`}>
      {ok ? "ok" : "no"}
      {label}
    </span>
  );
}

export function WalkReportView({ report }: { report: WalkReport | null }) {
  if (!report) return <p className="dc-hint">No walk yet — press “Walk now”.</p>;
  const controllers = Number(report.player_controller_count ?? 0);
  const teams = Number(report.team_count ?? 0);
  const name = report.game_state_name;
  return (
    <div className="dc-walk">
      <div className="dc-walk__marks">
        <Mark ok={Boolean(report.has_game_rules_proxy)} label=" GameRulesProxy" />
        <Mark ok={controllers > 0} label={` Controllers (${controllers})`} />
        <Mark ok={teams > 0} label={` Teams (${teams})`} />
      </div>
      <div>
        m_eGameState:{" "}
        {name !== null && name !== undefined && name !== "" ? `${name} (${String(report.game_state_raw)})` : "unavailable"}
      </div>
      <div>total entities: {String(report.total_entities ?? 0)}</div>
      <table className="dc-table">
        <tbody>
          {(Array.isArray(report.class_breakdown) ? report.class_breakdown : []).map((row, index) => (
            <tr key={`${row.class}-${index}`}>
              <td className="dc-num">{String(row.count)}</td>
              <td>{String(row.class)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
