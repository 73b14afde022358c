// What the current match page's end-to-end tests meet: the fake game's
// players (their accounts are the fake game's Steam ids, each 1000 plus the
// player's controller), and the backend's answers for them through the
// player data service: batch profiles and aggregates, hero records,
// concise histories, and the local account's own profile.
//   import { SEATS, accountOf, lobbyRoutes } from "./lobby_seed.mjs";
import { BACKEND_ROUTES, LOCAL } from "./home_seed.mjs";

// The fake game's players as its scenarios seat them: name, controller,
// team, hero. Ghost has no Steam id, Kit no hero.
export const SEATS = [
  { name: "Ann", controller: 2, team: 2, hero: 1 },
  { name: "Bea", controller: 3, team: 2, hero: 2 },
  { name: "Cy", controller: 4, team: 3, hero: 3 },
  { name: "Dax", controller: 5, team: 3, hero: 4 },
  { name: "Eli", controller: 6, team: 2, hero: 6 },
  { name: "Fay", controller: 7, team: 3, hero: 7 },
  { name: "Kit", controller: 9, team: 3, hero: 0 },
  { name: "Lu", controller: 10, team: 2, hero: 8 },
  { name: "Mo", controller: 11, team: 2, hero: 10 },
  { name: "Ned", controller: 12, team: 2, hero: 11 },
  { name: "Oz", controller: 13, team: 3, hero: 12 },
  { name: "Pia", controller: 14, team: 3, hero: 13 },
];

export const accountOf = (seat) => String(1000 + seat.controller);
export const seatOf = (account) => SEATS.find((seat) => accountOf(seat) === String(account));

// Amber's players are the stronger on paper: more PP, higher win rates.
export function profileOf(seat) {
  const amber = seat.team === 2;
  const i = SEATS.indexOf(seat);
  return {
    name: seat === SEATS[0] ? LOCAL.name : `${seat.name} Scout`,
    estimatedRankNumber: amber ? 62 + (i % 4) : 44 + (i % 4),
    ppScore: amber ? 3400 + i * 20 : 2500 + i * 20,
    valveRankNumber: amber ? 61 : 45,
    valveFlatProgress: amber ? 12500 : 8300,
  };
}

export function aggregateOf(seat) {
  const amber = seat.team === 2;
  const base = { winRate: amber ? 57 : 47, totalMatches: 420, avgKills: 7.2, avgDeaths: 5.1, avgAssists: 9.4, kdaRatio: 3.2 };
  // The local player: a one-trick with a high KDA who shoots straight.
  if (seat === SEATS[0])
    return { ...base, kdaRatio: 5.1, accuracyPercentage: 0.64, mostPlayedHeroes: [{ heroId: 1, matches: 300, winRate: 61 }] };
  if (seat.name === "Cy") return { ...base, avgDeaths: 10.2 };
  return base;
}

const heroRecords = () =>
  Object.fromEntries(Array.from({ length: 13 }, (_, i) => [String(i + 1), { matches: 40 + i, wins: 22 + i, estimatedRankNumber: 55 }]));

// Newest first; the local player is on a win streak.
const recentOf = (seat) => (seat === SEATS[0] ? "WWWWL" : "WLW");

// The backend's expected performance of a hero at some point of a match.
export const EXPECTED_STATS = {
  kills: { poor: 1, baseline: 4, exceptional: 9, markerPct: 50 },
  deaths: { poor: 8, baseline: 5, exceptional: 2, markerPct: 50 },
  assists: { poor: 3, baseline: 7, exceptional: 13, markerPct: 50 },
  soulsPerMin: { poor: 450, baseline: 650, exceptional: 900, markerPct: 50 },
  damagePerMin: { poor: 350, baseline: 700, exceptional: 1200, markerPct: 50 },
  objectiveDmgPerMin: { poor: 40, baseline: 140, exceptional: 320, markerPct: 55 },
};

const bodyIds = (request) => {
  try {
    const ids = JSON.parse(request.body);
    return Array.isArray(ids) ? ids.map(String) : [];
  } catch {
    return [];
  }
};

export function lobbyRoutes() {
  const routes = {
    ...BACKEND_ROUTES,
    "/profile/batch-profiles": (request) =>
      bodyIds(request).flatMap((id) => (seatOf(id) ? [{ accountId: Number(id), ...profileOf(seatOf(id)) }] : [])),
    "/profile/aggregate-stats/batch-aggregate-stats": (request) =>
      bodyIds(request).flatMap((id) => (seatOf(id) ? [{ accountId: id, ...aggregateOf(seatOf(id)) }] : [])),
    [`/profile/steam-profile-with-rank/${LOCAL.accountId}`]: profileOf(SEATS[0]),
    [`/profile/aggregate-stats/${LOCAL.accountId}`]: aggregateOf(SEATS[0]),
    "/expected-performance": { stats: EXPECTED_STATS },
  };
  for (const seat of SEATS) {
    routes[`/profile/hero-performances/${accountOf(seat)}`] = { heroPerformances: heroRecords() };
    routes[`/profile/data/matches/${accountOf(seat)}/concise`] = {
      totalMatches: 50,
      matchHistory: [...recentOf(seat)].map((c, i) => ({
        match_result: c === "W" ? 0 : 1,
        player_team: 0,
        start_time: Math.floor(Date.now() / 1000) - (i + 1) * 3600,
      })),
    };
  }
  return routes;
}
