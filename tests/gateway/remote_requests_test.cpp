// The answers a gateway client gives itself for requests its connection lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/remote_requests.h"
#include "kernel/message.h"

namespace tolvek::testing {
namespace {

// Returns a message the caller must free with FreeMessage.
TMxMessage* Request(uint16_t sender, uint16_t receiver, uint8_t kind, const std::string& body) {
  TMxMessage* message = NewMessage();
  message->SenderNode = sender;
  message->SetReceiver(receiver, 22, kind);
  message->SetString(body);
  return message;
}

TEST(RemoteRequests, FailureAnswersOfLostRequests) {
  struct TCase {
    const char* what;
    uint16_t receiver;
    uint8_t kind;
    std::string body;
    bool request;
    std::string answer;
  };
  // Batch records end with \r and fields are split by \t. Each answer record keeps the record's
  // first field and adds "B2", so "2\t3\t4\t10\t0\t1\t0" becomes "2\tB2". In the third case the
  // record "0\t1" ends the answer. Here receiver 0 gets batch answers and receiver 1 gets control
  // answers, while receiver 7 matches neither.
  const std::vector<TCase> cases = {
      {"a batch: every record times out", 0, 0, "2\t3\t4\t10\t0\t1\t0\r2\t3\t4\t10\t2\t0\t0\r6\t3\t1\t2", true,
       "2\tB2\r2\tB2\r6\tB2"},
      {"the login batch keeps its kind", 0, 3, "FF\t5\t1\t1", true, "FF\tB2"},
      {"the server stops reading at a record without identifier", 0, 0, "2\t1\t1\t10\r0\t1\r3\t1", true, "2\tB2"},
      {"an empty batch gets an empty answer", 0, 0, "", true, ""},
      {"a control command fails with the reason", 1, 1, "OpenDevice\tCOM1\t5", true,
       "OpenDevice\tERROR\tconnection lost"},
      {"closing a device fails too", 1, 2, "CloseDevice\t3", true, "CloseDevice\tERROR\tconnection lost"},
      {"a message to another node is no request", 7, 0, "2\t1", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TMxRemoteRequests requests;
    TMxMessage* request = Request(42, c.receiver, c.kind, c.body);
    TMxMessage* answer = NewMessage();
    // FailureOf answers a request directly, without noting it, and returns false for any message
    // that is not a request. The answer swaps sender and receiver and keeps the kind.
    ASSERT_EQ(requests.FailureOf(*request, *answer, "connection lost"), c.request);
    if (c.request) {
      EXPECT_EQ(answer->AsString(), c.answer);
      EXPECT_EQ(answer->SenderNode, c.receiver);
      EXPECT_EQ(answer->ReceiverNode, 42);
      EXPECT_EQ(answer->Kind, c.kind);
    }
    // Noted and then lost with the connection: the same answer.
    requests.Sent(*request);
    EXPECT_EQ(requests.Count(), c.request ? 1u : 0u);
    TMxMessage* lost = NewMessage();
    EXPECT_EQ(requests.TakeFailure(*lost, "connection lost"), c.request);
    if (c.request) {
      EXPECT_EQ(lost->AsString(), c.answer);
    }
    EXPECT_EQ(requests.Count(), 0u);
    FreeMessage(lost);
    FreeMessage(answer);
    FreeMessage(request);
  }
}

TEST(RemoteRequests, AnAnswerCrossesOffTheOldestRequestOfItsSenderAndKind) {
  TMxRemoteRequests requests;
  // Node 30 then takes batches and node 31 control commands, replacing receivers 0 and 1.
  requests.SetServerNodes(30, 31);
  std::vector<TMxMessage*> sent = {Request(5, 30, 0, "2\t1"), Request(5, 30, 0, "3\t1"), Request(6, 30, 0, "4\t1"),
                                   Request(5, 31, 1, "OpenDevice\tCOM1")};
  for (TMxMessage* message : sent) requests.Sent(*message);
  EXPECT_EQ(requests.Count(), 4u);
  // Not answers to anything outstanding: another sender, another kind, another server node.
  requests.Answered(30, 7, 0);
  requests.Answered(30, 5, 9);
  requests.Answered(31, 5, 0);
  EXPECT_EQ(requests.Count(), 4u);
  // Only the older of node 5's two batches goes, so "3\t1" remains, as the failures below show.
  requests.Answered(30, 5, 0);  // the first batch of node 5
  requests.Answered(31, 5, 1);  // its control command
  EXPECT_EQ(requests.Count(), 2u);
  std::vector<std::string> failed;
  TMxMessage* answer = NewMessage();
  while (requests.TakeFailure(*answer, "gone")) failed.push_back(answer->AsString());
  // The remaining requests fail in the order they were sent.
  EXPECT_EQ(failed, (std::vector<std::string>{"3\tB2", "4\tB2"}));
  FreeMessage(answer);
  for (TMxMessage* message : sent) FreeMessage(message);
}

TEST(RemoteRequests, AServerThatNeverAnswersCannotMakeTheListGrowWithoutEnd) {
  TMxRemoteRequests requests;
  TMxMessage* request = Request(5, 0, 0, "2\t1");
  // Notes beyond kMaxOutstanding do not enlarge the list, and Count stays at the cap.
  for (size_t i = 0; i < TMxRemoteRequests::kMaxOutstanding + 10; ++i) requests.Sent(*request);
  EXPECT_EQ(requests.Count(), TMxRemoteRequests::kMaxOutstanding);
  FreeMessage(request);
}

}  // namespace
}  // namespace tolvek::testing
