/*
 * Feeds JSON messages one by one to lfg_handle_message and checks the document that lfg_document
 * builds from the resulting LfgState. Most checks sit in one table: a row folds its messages into
 * a fresh state, turns the document into interface text, parses that again and compares the
 * members the row names. The other tests cover the exact text of an untouched state, the log lines
 * that messages leave, and the party id read from a message. No socket or thread takes part, so a
 * row depends on nothing but its own messages.
 */
#include <gtest/gtest.h>

#include "fixtures/log_capture.h"
#include "lfg/state.h"
#include "util/record_codec.h"

namespace qm::lfg {
namespace {

// Applies `messages` (a JSON array) to a fresh state.
LfgState after(const char* messages) {
  LfgState state;
  // Order matters: each message acts on what the earlier ones left, so a row can set up a party
  // and then close it. The parsed array is a temporary that the range-for keeps alive until the
  // loop ends.
  for (const Json& message : Json::parse(messages)) lfg_handle_message(state, message);
  return state;
}

// The document as the interface reads it.
Json shown(const LfgState& state) { return Json::parse(record::interface_text(lfg_document(state))); }

TEST(LfgState, AFreshStateIsTheDocumentBeforeAnyEvent) {
  // Compared as raw text, so the order of the members and the explicit nulls are pinned along with
  // the values. A member added to the document has to be added here too.
  EXPECT_EQ(record::interface_text(lfg_document(LfgState{})),
            R"({"connectionStatus":"disconnected","myParty":null,"joinedParty":null,"pendingApplications":[],)"
            R"("myApplications":{},"acceptedPartyCode":null,"parties":[],"totalPartyCount":0,"currentPage":0,)"
            R"("error":null,"connectionError":null,"nextAttemptAt":null})");
}

// The rows share no state, so their order is free. Several put a setup message first, because the
// effect under test is a removal: an error has to be there before a publication can clear it, and
// three listed parties before closing party 1 can leave 2 and 3.
TEST(LfgState, EveryMessageChangesWhatItNames) {
  struct Case {
    const char* what;
    const char* messages;
    // Payload members that must read exactly so (key order included).
    const char* expected;
  };
  // Counts and pages must be integers that fit 64 signed bits, else they read as 0: 1.5, the text
  // "2" and 18446744073709551615 all do, while -3 stays. The same holds for the party's own count:
  // from 1.5 it starts at 0, and two NEW_APPLICATION messages bring it to 2. A top-level count of
  // 2 replaces the party's 9 in place, between partyId and n. Of two listed parties with id 42,
  // the first is joined.
  const Case cases[] = {
      {"error with and without a message", R"([{"type":"ERROR","message":"nope"}])", R"({"error":"nope"})"},
      {"error without message", R"([{"type":"ERROR","message":"x"},{"type":"ERROR"}])", R"({"error":null})"},
      {"my party takes the top-level count",
       R"([{"type":"MY_PARTY","party":{"partyId":1,"pendingApplicationCount":9,"n":"a"},"pendingApplicationCount":2}])",
       R"({"myParty":{"partyId":1,"pendingApplicationCount":2,"n":"a"}})"},
      {"my party without a count", R"([{"type":"MY_PARTY","party":{"partyId":1}}])",
       R"({"myParty":{"partyId":1,"pendingApplicationCount":0}})"},
      {"my party that is no object is none to the page", R"([{"type":"MY_PARTY","party":"odd"}])", R"({"myParty":null})"},
      {"list members that are no objects are left out, and still counted",
       R"([{"type":"PARTIES_LIST","parties":[{"partyId":1},2,"x",null,[]],"totalCount":5}])",
       R"({"parties":[{"partyId":1}],"totalPartyCount":5})"},
      {"my party null", R"([{"type":"MY_PARTY","party":{"partyId":1}},{"type":"MY_PARTY","party":null}])",
       R"({"myParty":null})"},
      {"published clears the error", R"([{"type":"ERROR","message":"x"},{"type":"PARTY_PUBLISHED","party":{"partyId":3}}])",
       R"({"myParty":{"partyId":3},"error":null})"},
      {"updated replaces every match",
       R"([{"type":"MY_PARTY","party":{"partyId":1,"v":1}},
           {"type":"PARTIES_LIST","parties":[{"partyId":1,"v":1},{"partyId":2},{"partyId":1}]},
           {"type":"PARTY_UPDATED","party":{"partyId":1,"v":2}},
           {"type":"PARTY_UPDATED"}])",
       R"({"myParty":{"partyId":1,"v":2},"joinedParty":null,"parties":[{"partyId":1,"v":2},{"partyId":2},{"partyId":1,"v":2}]})"},
      {"closed own party empties the applications to it only",
       R"([{"type":"MY_PARTY","party":{"partyId":1}},
           {"type":"PENDING_APPLICATIONS","applications":[{"id":"a"}]},
           {"type":"APPLICATION_SUBMITTED","partyId":5,"applicationId":"mine"},
           {"type":"PARTIES_LIST","parties":[{"partyId":2},{"partyId":1},{"partyId":3}]},
           {"type":"PARTY_CLOSED","partyId":1}])",
       R"({"myParty":null,"pendingApplications":[],"myApplications":{"5":{"status":"PENDING","applicationId":"mine"}},
           "parties":[{"partyId":2},{"partyId":3}]})"},
      {"list numbers", R"([{"type":"PARTIES_LIST","parties":[{"partyId":1}],"totalCount":1.5}])",
       R"({"parties":[{"partyId":1}],"totalPartyCount":0,"currentPage":0})"},
      {"list negative count", R"([{"type":"PARTIES_LIST","totalCount":-3,"page":2}])",
       R"({"parties":[],"totalPartyCount":-3,"currentPage":2})"},
      {"list too large for 64 signed bits", R"([{"type":"PARTIES_LIST","totalCount":18446744073709551615,"page":"2"}])",
       R"({"totalPartyCount":0,"currentPage":0})"},
      {"application without own party only appends", R"([{"type":"NEW_APPLICATION","application":{"id":"a"}}])",
       R"({"myParty":null,"pendingApplications":[{"id":"a"}]})"},
      {"application counts up from nothing",
       R"([{"type":"PARTY_PUBLISHED","party":{"partyId":1}},{"type":"NEW_APPLICATION","application":{"id":"a"}}])",
       R"({"myParty":{"partyId":1,"pendingApplicationCount":1},"pendingApplications":[{"id":"a"}]})"},
      {"application without application still counts",
       R"([{"type":"PARTY_PUBLISHED","party":{"partyId":1,"pendingApplicationCount":1.5}},{"type":"NEW_APPLICATION"},
           {"type":"NEW_APPLICATION"}])",
       R"({"myParty":{"partyId":1,"pendingApplicationCount":2},"pendingApplications":[]})"},
      {"pending applications absent", R"([{"type":"PENDING_APPLICATIONS","applications":[1]},{"type":"PENDING_APPLICATIONS"}])",
       R"({"pendingApplications":[]})"},
      {"submitted keys: integer, text; fraction and missing give none",
       R"([{"type":"APPLICATION_SUBMITTED","partyId":42,"applicationId":"a1"},
           {"type":"APPLICATION_SUBMITTED","partyId":4.2,"applicationId":"a2"},
           {"type":"APPLICATION_SUBMITTED","applicationId":"a3"},
           {"type":"APPLICATION_SUBMITTED","partyId":"p-1"}])",
       R"({"myApplications":{"42":{"status":"PENDING","applicationId":"a1"},"p-1":{"status":"PENDING","applicationId":null}}})"},
      {"accepted keeps the record's order and joins the listed party",
       R"([{"type":"PARTIES_LIST","parties":[{"partyId":7,"n":1},{"partyId":42,"n":2},{"partyId":42,"n":3}]},
           {"type":"APPLICATION_SUBMITTED","partyId":42,"applicationId":"a1"},
           {"type":"ERROR","message":"x"},
           {"type":"APPLICATION_ACCEPTED","partyId":42,"partyCode":"XY"}])",
       R"({"joinedParty":{"partyId":42,"n":2},"myApplications":{"42":{"status":"ACCEPTED","applicationId":"a1","partyCode":"XY"}},
           "acceptedPartyCode":"XY","error":null})"},
      {"accepted without partyId files under null",
       R"([{"type":"APPLICATION_ACCEPTED"}])",
       R"({"joinedParty":null,"myApplications":{"null":{"status":"ACCEPTED","partyCode":null}},"acceptedPartyCode":null})"},
      {"rejected", R"([{"type":"APPLICATION_SUBMITTED","partyId":"p","applicationId":"a"},
                       {"type":"APPLICATION_REJECTED","partyId":"p","canReapply":true}])",
       R"({"myApplications":{"p":{"status":"REJECTED","applicationId":"a","canReapply":true}}})"},
      {"unknown and malformed change nothing", R"([{"type":"SOMETHING"},[1,2],{"type":5},"text"])",
       R"({"myParty":null,"parties":[],"error":null})"},
  };
  for (const Case& c : cases) {
    // Goes through the interface text and back, so a row sees what the page would read and not the
    // inner state.
    Json payload = shown(after(c.messages));
    Json expected = Json::parse(c.expected);
    // Members the row does not name go unchecked. To prove that something stayed empty, a row has
    // to name it with null, [] or {}.
    for (auto it = expected.begin(); it != expected.end(); ++it)
      EXPECT_EQ(json_dump(payload[it.key()]), json_dump(*it)) << c.what << ": " << it.key();
  }
}

TEST(LfgState, ServerErrorsWarnAndUnknownTypesAreDebugChatter) {
  // The capture has to exist before the messages are handled. The variable does not hide the
  // namespace of the same name, because a name before :: is looked up among namespaces and types.
  qm::testing::LogCapture log;
  after(R"([{"type":"ERROR","message":"party full"},{"type":"ERROR"},{"type":"NOPE"},[]])");
  // The message is logged in its JSON form, so a text keeps its quotes and a missing one reads
  // null.
  EXPECT_EQ(log.matching(log::Level::Warn, "lfg server error: "),
            (std::vector<std::string>{"lfg server error: \"party full\"", "lfg server error: null"}));
  // The empty array has no type to name, so its line ends after the blank. It is reported like an
  // unknown type and does not stop the handling.
  EXPECT_EQ(log.matching(log::Level::Debug, "lfg: unknown message type"),
            (std::vector<std::string>{"lfg: unknown message type NOPE", "lfg: unknown message type "}));
}

// A message that is no object, such as [1], answers null just like an object without the member,
// so a caller need not check the shape first.
TEST(LfgState, TheMessagePartyIdIsACopyOrNull) {
  EXPECT_EQ(lfg_message_party_id(Json::parse(R"({"partyId":"a"})")), "a");
  EXPECT_EQ(lfg_message_party_id(Json::parse(R"({"type":"X"})")), nullptr);
  EXPECT_EQ(lfg_message_party_id(Json::parse("[1]")), nullptr);
}

}  // namespace
}  // namespace qm::lfg
