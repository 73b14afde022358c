// The spectator frame of the ingest build; its feature fills it.
export { IngestFrame as SpectatorIngestFrameSlot } from "./IngestFrame";
