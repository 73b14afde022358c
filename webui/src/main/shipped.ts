// Files the asset table carries for features that load them on demand: the
// build emits each one only when a module in the bundle names it.
export { startPortraitWorker } from "../services/portraitWorker";
export { default as hiddenKingTokenUrl } from "../assets/hiddenKingToken.svg";
export { default as archmotherTokenUrl } from "../assets/archmotherToken.svg";
