// A place as its ordinal ("1st", "12th"), styled apart for the podium.
import { ordinalSuffix } from "./numberForms";

export function PlacementPlaque({ place }: { place: number }) {
  const tier = place >= 1 && place <= 3 ? String(place) : "rest";
  return (
    <span className={`placement-plaque placement-plaque--${tier}`}>
      {place}
      <span className="placement-plaque__suffix">{ordinalSuffix(place)}</span>
    </span>
  );
}
