// Seeds a data folder before the program's first start: app.db with
// settings, match records and in-game history rows, clips/clips.db with
// clip rows, and any other files. The tables are made from the program's
// own schema text, read from its sources, so a seeded folder is one the
// program could have written.
//   seedDataFolder(dataDir, { settings: { key: value }, matches: [row], history: [row],
//                             clips: [row], clipStatements: [sql], files: { "relative/path": text or Buffer },
//                             firstRun: false, keepSettings: false }, sourceRoot)
// Rows are column → value; objects and lists are stored as their JSON text.
// `clipStatements` run in clips.db after its schema (a trigger, say).
// `matchRow(record)` makes a match_history row of a match record as the
// tracker stores it. Highlight capture stays off unless a seed turns it on:
// the program's default is off, and a seeded preferences document whose
// `highlights` section does not name `enabled` gets it as false. The
// post-match verdict stays off unless the seed's `general` section names
// `postMatchVerdict`. The user has been through the first-run tour, so it
// covers no page a test drives: `general.ftueCompleted` is true unless the
// seed names it, or unless the seed says `firstRun: true` (a seed of
// nothing else then leaves no app.db, as a first start finds it).
// `keepSettings: true` leaves a setting that the folder already holds as it is.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";

const FOLDER = "quillmarsh-companion";

function schemaFrom(sourceRoot, file) {
  const text = readFileSync(path.join(sourceRoot, file), "utf8");
  const start = text.indexOf('R"SQL(');
  const end = text.indexOf(')SQL"', start);
  if (start < 0 || end < 0) throw new Error(`no schema text in ${file}`);
  return text.slice(start + 'R"SQL('.length, end);
}

export function sqlLiteral(value) {
  if (value === null || value === undefined) return "NULL";
  if (typeof value === "boolean") return value ? "1" : "0";
  if (typeof value === "number") {
    if (!Number.isFinite(value)) throw new Error(`not a storable number: ${value}`);
    return String(value);
  }
  if (typeof value === "bigint") return value.toString();
  const text = typeof value === "string" ? value : JSON.stringify(value);
  return `'${text.replaceAll("'", "''")}'`;
}

const insert = (table, row, verb = "INSERT") => {
  const columns = Object.keys(row);
  return `${verb} INTO ${table} (${columns.join(", ")}) VALUES (${columns.map((c) => sqlLiteral(row[c])).join(", ")});`;
};

function runSql(dbFile, statements) {
  mkdirSync(path.dirname(dbFile), { recursive: true });
  execFileSync("sqlite3", ["-bail", dbFile], { input: ["BEGIN;", ...statements, "COMMIT;"].join("\n") });
}

// The row the tracker keeps for a record: its columns mirror the record.
export function matchRow(record) {
  return {
    match_id: record.matchId,
    local_player_account_id: record.localPlayerAccountId ?? null,
    stored_at: record.storedAt ?? null,
    status: record.status ?? null,
    game_mode: record.gameMode ?? null,
    data: record,
  };
}

// The post-match verdict opens over any page when a match turns
// available; a test meets it only when its seed names the mode.
function verdictOff(settings) {
  if (!("preferences" in settings)) return { ...settings, preferences: { general: { postMatchVerdict: "off" } } };
  const preferences = settings.preferences;
  if (!preferences || typeof preferences !== "object" || Array.isArray(preferences)) return settings;
  const general = preferences.general ?? {};
  if (typeof general !== "object" || Array.isArray(general) || "postMatchVerdict" in general) return settings;
  return { ...settings, preferences: { ...preferences, general: { ...general, postMatchVerdict: "off" } } };
}

function tourDone(settings) {
  const preferences = settings.preferences ?? {};
  if (typeof preferences !== "object" || preferences === null || Array.isArray(preferences)) return settings;
  const general = preferences.general ?? {};
  if (typeof general !== "object" || general === null || "ftueCompleted" in general) return settings;
  return { ...settings, preferences: { ...preferences, general: { ...general, ftueCompleted: true } } };
}

function captureOff(settings) {
  const preferences = settings.preferences;
  const highlights = preferences?.highlights;
  if (!highlights || typeof highlights !== "object" || "enabled" in highlights) return settings;
  return { ...settings, preferences: { ...preferences, highlights: { ...highlights, enabled: false } } };
}

export function seedDataFolder(dataDir, seed, sourceRoot) {
  const folder = path.join(dataDir, FOLDER);
  mkdirSync(folder, { recursive: true });
  const { matches = [], history = [], clips = [], clipStatements = [], files = {} } = seed;
  // A first start finds no app.db at all; every other test starts past the
  // tour and with the verdict off unless its seed says otherwise.
  const settings = seed.firstRun === true ? captureOff(seed.settings ?? {}) : verdictOff(captureOff(tourDone(seed.settings ?? {})));

  if (Object.keys(settings).length || matches.length || history.length) {
    runSql(path.join(folder, "app.db"), [
      schemaFrom(sourceRoot, "src/store/schema.cpp"),
      ...Object.entries(settings).map(([key, value]) =>
        insert("settings", { key, value: JSON.stringify(value) }, seed.keepSettings ? "INSERT OR IGNORE" : "INSERT")),
      ...matches.map((row) => insert("match_history", row)),
      ...history.map((row) => insert("in_game_history", row)),
    ]);
  }
  if (clips.length || clipStatements.length) {
    runSql(path.join(folder, "clips", "clips.db"), [
      schemaFrom(sourceRoot, "src/capture/store/clip_schema.cpp"),
      ...clips.map((row) => insert("clips", row)),
      ...clipStatements,
    ]);
  }
  for (const [relative, content] of Object.entries(files)) {
    const target = path.resolve(folder, relative);
    if (!target.startsWith(folder + path.sep)) throw new Error(`seed file outside the data folder: ${relative}`);
    mkdirSync(path.dirname(target), { recursive: true });
    writeFileSync(target, content);
  }
  return folder;
}
