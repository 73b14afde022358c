// Generated from the program's command and event tables by the build (qm_interface_files).
// Do not edit: change the declaration in C++, then run scripts/refresh-interface.
// The records the program's commands and events read and write, from their codecs.

export interface IngestCopyReply {
  matchId: string | null;
  index: number;
  total: number;
}
