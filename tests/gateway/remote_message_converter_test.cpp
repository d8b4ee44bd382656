// Remote frames: the wire layout, scrambling, and the decoder fed in every way TCP may cut it.
#include "comm/remote_message_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/message.h"
#include "platform/error.h"

namespace tolvek::testing {
namespace {

using TConverter = TMxRemoteMessageConverter;

std::string Frame(uint16_t sender, uint16_t receiver, uint8_t kind, const std::string& body) {
  TMxMessage* message = NewMessage();
  message->SenderNode = sender;
  message->ReceiverNode = receiver;
  message->Kind = kind;
  message->SetString(body);
  std::string frame;
  TConverter::Encode(*message, frame);
  FreeMessage(message);
  return frame;
}

struct TDecoded {
  uint16_t Sender, Receiver;
  uint8_t Kind;
  std::string Body;
  bool operator==(const TDecoded&) const = default;
};

// Feeds `pieces` one after the other and collects every frame; `result` is the last answer.
std::vector<TDecoded> Decode(const std::vector<std::string>& pieces, TConverter::TDecodeResult& result,
                             TConverter& converter) {
  std::vector<TDecoded> frames;
  for (const std::string& piece : pieces) {
    converter.Feed(piece);
    TMxRemoteFrame frame;
    while ((result = converter.Next(frame)) == TConverter::drFrame)
      frames.push_back({frame.SenderNode, frame.ReceiverNode, frame.Kind, std::string(frame.Body)});
  }
  return frames;
}

// The 26 bytes are a 21-byte header and the 5 body bytes. The header is the body length in 8
// digits ("00000005"), the sender in 5 ("00003"), the receiver in 5 ("00000") and the kind in 3
// ("000").
TEST(RemoteMessageConverter, FrameOfNode3ToNode0) {
  const std::string frame = Frame(3, 0, 0, "ABCDE");
  ASSERT_EQ(frame.size(), 26u);
  EXPECT_EQ(frame.substr(0, 21), "00000005" "00003" "00000" "000");
  // Body bytes are XORed with kOddKey and kEvenKey in turn, and the first byte takes kOddKey.
  const std::string expected{static_cast<char>('A' ^ TConverter::kOddKey), static_cast<char>('B' ^ TConverter::kEvenKey),
                             static_cast<char>('C' ^ TConverter::kOddKey), static_cast<char>('D' ^ TConverter::kEvenKey),
                             static_cast<char>('E' ^ TConverter::kOddKey)};
  EXPECT_EQ(frame.substr(21), expected);
  // Scramble applies the same alternating XOR, and XOR with one key twice cancels, so a second
  // pass restores the plain body.
  std::string body = frame.substr(21);
  TConverter::Scramble(body.data(), body.size());
  EXPECT_EQ(body, "ABCDE");
}

TEST(RemoteMessageConverter, EveryByteValueAndLongBodiesSurviveTheRoundTrip) {
  std::string body;
  // i * 7 reaches all 256 byte values, because 7 and 256 share no factor, so the body contains
  // zero and every high byte.
  for (int i = 0; i < 1000; ++i) body.push_back(static_cast<char>(i * 7));  // several buffer segments
  const std::string frame = Frame(65535, 1234, 255, body);
  // Each field is at its widest: length 1000 in 8 digits, the sender at the 16-bit maximum, the
  // receiver zero-padded to 01234, and the kind at 255.
  EXPECT_EQ(frame.substr(0, 21), "00001000" "65535" "01234" "255");
  TConverter converter;
  TConverter::TDecodeResult result;
  const auto frames = Decode({frame}, result, converter);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], (TDecoded{65535, 1234, 255, body}));
  // Once the single frame is taken, Next asks for more, and Pending shows no leftover bytes in the
  // buffer.
  EXPECT_EQ(result, TConverter::drNeedMore);
  EXPECT_EQ(converter.Pending(), 0u);
}

TEST(RemoteMessageConverter, FramesComeOutHoweverTheStreamIsCut) {
  const std::string a = Frame(3, 0, 0, "ABCDE");
  const std::string b = Frame(7, 9, 4, "second\tframe\r");
  const std::string empty = Frame(1, 2, 3, "");
  const std::vector<TDecoded> all{{3, 0, 0, "ABCDE"}, {7, 9, 4, "second\tframe\r"}, {1, 2, 3, ""}};
  const std::string stream = a + b + empty;

  // All in one read, and split at every possible place.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    TConverter converter;
    TConverter::TDecodeResult result;
    // A cut of 0 makes the first piece empty and a cut of stream.size() makes the second empty, so
    // Feed must also accept an empty piece.
    EXPECT_EQ(Decode({stream.substr(0, cut), stream.substr(cut)}, result, converter), all) << "cut at " << cut;
    EXPECT_EQ(result, TConverter::drNeedMore);
  }
  // Byte by byte: each frame comes out exactly when its last byte arrives, an empty body too.
  TConverter converter;
  size_t seen = 0;
  for (size_t i = 0; i < stream.size(); ++i) {
    converter.Feed(stream.substr(i, 1));
    TMxRemoteFrame frame;
    while (converter.Next(frame) == TConverter::drFrame) ++seen;
    const size_t end = i + 1;
    // Each comparison adds one frame whose last byte has arrived. Frame a is 26 bytes and b is 21
    // + 13 = 34, so the counts rise after bytes 26, 60 and 81. The empty frame is the last 21
    // bytes.
    const size_t expected = (end >= a.size()) + (end >= a.size() + b.size()) + (end >= stream.size());
    ASSERT_EQ(seen, expected) << "after byte " << end;
  }
}

// "all nines" is only the length field, so the converter must refuse it before the rest of the
// header arrives.
TEST(RemoteMessageConverter, BrokenHeadersAreProtocolErrorsThatStick) {
  const std::string good = Frame(3, 0, 0, "ABCDE");
  struct TCase {
    const char* name;
    std::string text;
  } cases[] = {
      {"letter in the length", "0000000X000030000000012345"},
      {"garbage at once", "GET / HTTP/1.1\r\n"},
      {"blank in the kind", "00000001000030000000 X"},
      {"sign in a node", "00000001-0003000000000X"},
      {"length over 1 MiB", "01048577000030000000012"},
      {"all nines", "99999999"},
      {"sender node over 65535", "00000000655360000000"  "0"},
      {"receiver node over 65535", "000000000000399999000"},
      {"kind over 255", "000000000000300000256"},
  };
  for (const TCase& test : cases) {
    TConverter converter;
    TConverter::TDecodeResult result;
    // A good frame ahead of the fault still comes out; nothing after it does.
    const auto frames = Decode({good + test.text, good}, result, converter);
    EXPECT_EQ(frames.size(), 1u) << test.name;
    EXPECT_EQ(result, TConverter::drProtocolError) << test.name;
    EXPECT_FALSE(converter.ErrorText().empty()) << test.name;
    // Reset clears the error, and the next good frame then decodes on the same converter.
    converter.Reset();
    EXPECT_EQ(Decode({good}, result, converter).size(), 1u) << test.name;
  }
  // The largest body allowed is waited for, not refused.
  TConverter converter;
  // 1048576 is kMaxBodyLength, as the last test's header shows, so this header is accepted and the
  // converter waits for the body.
  converter.Feed("01048576000030000000012");
  TMxRemoteFrame frame;
  EXPECT_EQ(converter.Next(frame), TConverter::drNeedMore);
}

TEST(RemoteMessageConverter, ABodyTheOtherEndWouldRefuseIsNotEncoded) {
  TMxMessage* message = NewMessage();
  message->SetString(std::string(TConverter::kMaxBodyLength + 1, 'x'));
  std::string frame;
  // Encode refuses with EError a body one byte over kMaxBodyLength, while a body of exactly that
  // length is encoded.
  EXPECT_THROW(TConverter::Encode(*message, frame), EError);
  message->SetString(std::string(TConverter::kMaxBodyLength, 'x'));
  TConverter::Encode(*message, frame);
  FreeMessage(message);
  EXPECT_EQ(frame.size(), TConverter::kHeaderSize + TConverter::kMaxBodyLength);
  EXPECT_EQ(frame.substr(0, 8), "01048576");
}

}  // namespace
}  // namespace tolvek::testing
