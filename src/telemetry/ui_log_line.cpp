/*
 * Gives the log event's payload its record codec: four required fields, keyed ts, level, target
 * and message, in a function-local static built on the first call.
 */
#include "telemetry/ui_log_line.h"

#include "util/record_table.h"

namespace qm::telemetry {

const record::Codec& codec_for(record::Tag<UiLogLine>) {
  static const record::RecordCodec codec("UiLogLine", {record::required<&UiLogLine::ts>("ts"),
                                                       record::required<&UiLogLine::level>("level"),
                                                       record::required<&UiLogLine::target>("target"),
                                                       record::required<&UiLogLine::message>("message")});
  return codec;
}

}  // namespace qm::telemetry
