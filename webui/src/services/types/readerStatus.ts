// The game reader's state, as the `status` event and `get_status` carry it.
// The interface reads `attached`, `build_id` and `last_error`; the developer
// console shows the rest as it comes. The program's own record
// (generated/types.ts) is one of these; the looser fields keep the console's
// tests of older builds' text addresses.
export interface ReaderStatus {
  attached: boolean;
  // The running game's build; absent or null while no game is attached.
  build_id?: string | number | null;
  last_error?: string | null;
  pid?: number | null;
  // Decimal text (64-bit addresses keep every digit) or a number.
  client_base?: string | number | null;
  client_size?: string | number | null;
  globals?: import("./console").ReaderGlobal[];
  schema_classes?: number;
  entity_count?: number;
}
