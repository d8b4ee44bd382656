// The requests a gateway client has sent to the Talk server on the other side and that still
// wait for their answer, so that a connection which ends can answer them itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

class TMxMessage;

// Without it a request lost with its connection would be answered by nobody: the Talk server's
// time-outs live on the other side, and the actor that sent it would stay busy for ever. So
// the node notes each request batch (to the server's request node) and each control command
// (to its control node) as it goes out, crosses it off when an answer of the same kind comes
// back from that node to its sender, and when the connection ends answers the rest as the
// server would have answered a lost frame: every record of a batch with status 0xB2, a control
// command with "ERROR" and the reason.
//
// Used by the node's tasks only, which share one thread: no lock. Entries keep their text's
// room when they are crossed off, so steady traffic allocates nothing.
class TMxRemoteRequests {
public:
  // Beyond this many unanswered requests the oldest is forgotten: a server that never answers
  // must not make the client's memory grow without end.
  static constexpr size_t kMaxOutstanding = 4096;
  // The Talk server's queues in a server process (it logs them on before any other node).
  static constexpr uint16_t kRequestNode = 0;
  static constexpr uint16_t kControlNode = 1;

  // Which remote nodes are the Talk server's request and control queues.
  void SetServerNodes(uint16_t requestNode, uint16_t controlNode);
  // Whether `message` is a request that the other side answers once.
  bool IsRequest(const TMxMessage& message) const;
  // Notes `message` if it is such a request.
  void Sent(const TMxMessage& message);
  // An answer from remote node `sender` to local node `receiver`: the oldest request of that
  // kind from `receiver` to `sender` is crossed off.
  void Answered(uint16_t sender, uint16_t receiver, uint8_t kind);
  size_t Count() const { return count_; }
  // Writes the failure answer of the oldest outstanding request into `answer` (addressed to its
  // sender, from the node it was sent to; domains left to the caller) and forgets the request;
  // false when none is left.
  bool TakeFailure(TMxMessage& answer, std::string_view reason);
  // The failure answer of `request`, which cannot go out at all; false when it is no request.
  bool FailureOf(const TMxMessage& request, TMxMessage& answer, std::string_view reason);

private:
  struct TEntry {
    bool Live = false;
    uint16_t Sender = 0;
    uint16_t Receiver = 0;
    uint8_t Kind = 0;
    uint64_t Sequence = 0;
    std::string Body;
  };

  void WriteFailure(uint16_t sender, uint16_t receiver, uint8_t kind, std::string_view body, TMxMessage& answer,
                    std::string_view reason) const;

  uint16_t requestNode_ = kRequestNode;
  uint16_t controlNode_ = kControlNode;
  std::vector<TEntry> entries_;
  size_t count_ = 0;
  uint64_t nextSequence_ = 0;
};

}  // namespace tolvek
