// The messages on the helper's pipe: what goes in comes out, and nothing malformed gets through.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/helper/rawio_protocol.h"

namespace zelta::linux_os::rawio {
namespace {

// A request that passes every check. The refusal tests change one thing in it at a time, so it
// must stay valid or they would fail for the wrong reason. The length stands in three places that
// agree: 0x0C in cdb[8], 12 in `length`, and 12 bytes of data.
Request SelfTestRequest() {
  Request request;
  request.device = "/dev/sr1";
  const std::uint8_t cdb[12] = {0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C};
  std::memcpy(request.cdb, cdb, sizeof cdb);
  request.direction = kDataOut;
  request.length = 12;
  request.timeoutSeconds = kMaxTimeoutSeconds;
  request.data = {0x00, 0x0A, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  return request;
}

// The body of an encoded frame, after its header has been checked.
std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& frame, Kind kind) {
  std::uint32_t length = 0;
  EXPECT_EQ(DecodeHeader(frame.data(), kind, &length), "");
  EXPECT_EQ(length + kHeaderSize, frame.size());
  return {frame.begin() + kHeaderSize, frame.end()};
}

// DecodeRequest returns an empty string for success and otherwise the reason, so the tests can
// compare its result directly with the text they expect.
std::string DecodeRequestBody(const std::vector<std::uint8_t>& body) {
  Request request;
  return DecodeRequest(body.data(), body.size(), &request);
}

TEST(RawioProtocol, MessagesComeOutAsTheyWentIn) {
  const Request sent = SelfTestRequest();
  Request request;
  const std::vector<std::uint8_t> body = Body(EncodeRequest(sent), Kind::Request);
  ASSERT_EQ(DecodeRequest(body.data(), body.size(), &request), "");
  EXPECT_EQ(request.device, sent.device);
  EXPECT_EQ(0, std::memcmp(request.cdb, sent.cdb, kCdbLength));
  EXPECT_EQ(request.direction, kDataOut);
  EXPECT_EQ(request.length, 12u);
  EXPECT_EQ(request.timeoutSeconds, kMaxTimeoutSeconds);
  EXPECT_EQ(request.data, sent.data);

  // An answer is checked against its request, and one for data out may bring nothing back. To
  // carry data the request is turned round, and its outgoing bytes are dropped.
  Request in = sent;
  in.direction = kDataIn;
  in.cdb[1] = 0x03;
  in.data.clear();
  Answer written;
  written.outcome = Outcome::Completed;
  written.status = 0x02;
  // Needs more than one byte: if the field were cut to eight bits, 0x0102 would come back as 0x02.
  written.hostStatus = 0x0102;
  written.driverStatus = 0x08;
  // Agrees with the data: 12 bytes asked for, 2 not transferred, 10 in the answer.
  written.resid = 2;
  written.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
  written.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  written.reason = "fine";
  Answer answer;
  const std::vector<std::uint8_t> answerBody = Body(EncodeAnswer(written), Kind::Answer);
  ASSERT_EQ(DecodeAnswer(answerBody.data(), answerBody.size(), in, &answer), "");
  EXPECT_EQ(answer.outcome, Outcome::Completed);
  EXPECT_EQ(answer.status, 0x02);
  EXPECT_EQ(answer.hostStatus, 0x0102);
  EXPECT_EQ(answer.driverStatus, 0x08);
  EXPECT_EQ(answer.resid, 2);
  EXPECT_EQ(answer.sense, written.sense);
  EXPECT_EQ(answer.data, written.data);
  EXPECT_EQ(answer.reason, "fine");

  Hello hello;
  const std::vector<std::uint8_t> helloBody =
      Body(EncodeHello({false, "no capability"}), Kind::Hello);
  ASSERT_EQ(DecodeHello(helloBody.data(), helloBody.size(), &hello), "");
  EXPECT_FALSE(hello.ready);
  EXPECT_EQ(hello.reason, "no capability");
}

// Cuts the body at every length from 0 to one byte short of the whole, so each field is broken off
// at each of its bytes. Then a single extra byte is added, since a decoder that stops after the
// last field would not notice it.
TEST(RawioProtocol, EveryShortenedOrLengthenedRequestIsRefused) {
  const std::vector<std::uint8_t> body = Body(EncodeRequest(SelfTestRequest()), Kind::Request);
  for (std::size_t size = 0; size < body.size(); ++size) {
    const std::vector<std::uint8_t> cut(body.begin(), body.begin() + static_cast<long>(size));
    EXPECT_NE(DecodeRequestBody(cut), "") << size << " bytes";
  }
  std::vector<std::uint8_t> longer = body;
  longer.push_back(0);
  EXPECT_EQ(DecodeRequestBody(longer), "request longer than its fields");
}

TEST(RawioProtocol, RequestFieldsOutsideTheirRangesAreRefused) {
  // Encodes a changed request and takes off the header without checking it. EncodeRequest writes
  // bad values as they are, which is what lets them reach the decoder. `change` is a plain
  // function pointer, so the lambdas in the table cannot capture anything.
  const auto withField = [](void (*change)(Request&)) {
    Request request = SelfTestRequest();
    change(request);
    std::vector<std::uint8_t> frame = EncodeRequest(request);
    return std::vector<std::uint8_t>(frame.begin() + kHeaderSize, frame.end());
  };
  // The limits are tried just outside: a time-out of 0, and 108001 where 108000 is still accepted.
  // The path with a zero byte is built with an explicit length of 10, since a string made from the
  // bare literal would stop at the zero and be a valid /dev/sr0.
  const struct {
    void (*change)(Request&);
    const char* reason;
  } cases[] = {
      {[](Request& r) { r.direction = 3; }, "unknown direction"},
      {[](Request& r) { r.timeoutSeconds = 0; }, "time-out of 0 s"},
      {[](Request& r) { r.timeoutSeconds = kMaxTimeoutSeconds + 1; }, "time-out of 108001 s"},
      {[](Request& r) { r.device = std::string("/dev/sr0\0x", 10); },
       "device path holds a zero byte"},
      {[](Request& r) { r.device.clear(); }, "device path length"},
      {[](Request& r) { r.device = "/dev/sr0" + std::string(kMaxDevicePath, '0'); },
       "device path length"},
      {[](Request& r) {
         r.direction = kDataIn;
         // One byte past the limit: 65536 + 1 = 65537. The data bytes left from the data-out
         // request play no part, because the length is refused first.
         r.length = kMaxTransfer + 1;
       },
       "length 65537 beyond 65536"},
      {[](Request& r) {
         r.direction = kNoData;
         r.length = 12;
       },
       "length without a direction"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeRequestBody(withField(c.change)), c.reason);

  // Fields the encoder would never get wrong.
  std::vector<std::uint8_t> body = withField([](Request&) {});
  body[1] = 16;  // CDB length
  EXPECT_EQ(DecodeRequestBody(body), "CDB of 16 bytes");
  // Put back before the next byte is spoiled; otherwise the decoder would still report the CDB
  // length and the reserved byte would go untested.
  body[1] = 12;
  body[3] = 1;
  EXPECT_EQ(DecodeRequestBody(body), "reserved byte set");
}

TEST(RawioProtocol, HeadersNotOfThisProgramAreRefused) {
  const std::vector<std::uint8_t> frame = EncodeRequest(SelfTestRequest());
  std::uint32_t length = 0;
  std::vector<std::uint8_t> header(frame.begin(), frame.begin() + kHeaderSize);
  // The header is valid but announces a Request, whose kind is 2, while the caller waits for an
  // Answer. A sound frame in the wrong place is refused as well.
  EXPECT_EQ(DecodeHeader(header.data(), Kind::Answer, &length), "unexpected message kind 2");
  header[2] = 2;
  EXPECT_EQ(DecodeHeader(header.data(), Kind::Request, &length), "protocol version 2");
  // The length is stored with its lowest byte first: FF FF FF 7F is 0x7FFFFFFF, or 2147483647. It
  // must be refused at the header, before anyone makes room for a body of that size.
  header = {'Z', 'R', kVersion, 2, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(DecodeHeader(header.data(), Kind::Request, &length), "message of 2147483647 bytes");
  // Text from some other program lacks the opening letters Z and R, and that is reported before
  // its other bytes are read as a version, a kind or a length.
  header = {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'};
  EXPECT_EQ(DecodeHeader(header.data(), Kind::Request, &length), "not a frame of this program");
}

TEST(RawioProtocol, AnswersCarryNoMoreDataThanAsked) {
  // The request's length is 12, but that counts bytes going out, so even a single byte coming back
  // is too many.
  Request request = SelfTestRequest();  // data out: nothing may come back
  Answer answer;
  answer.outcome = Outcome::Completed;
  answer.data = {1};
  Answer decoded;
  std::vector<std::uint8_t> body = Body(EncodeAnswer(answer), Kind::Answer);
  EXPECT_EQ(DecodeAnswer(body.data(), body.size(), request, &decoded), "more data than asked for");

  request.direction = kDataIn;
  request.length = 12;
  // With the direction changed to data in, 12 bytes would be allowed; 13 is the first size that is
  // not.
  answer.data.assign(13, 0);
  body = Body(EncodeAnswer(answer), Kind::Answer);
  EXPECT_EQ(DecodeAnswer(body.data(), body.size(), request, &decoded), "more data than asked for");
  // The first byte of the body is the outcome. The 13 bytes of data are still there, so this also
  // shows that the outcome is checked before the amount of data.
  body[0] = 7;
  EXPECT_EQ(DecodeAnswer(body.data(), body.size(), request, &decoded), "unknown outcome");
}

// The three results of ReadFrame are told apart by where the stream stops: a whole frame, an end
// inside a frame, and an end between frames. Only the last is a clean end, so a reader must not
// treat the second like it.
TEST(RawioProtocol, FramesReadFromAPipeEndCleanlyOrSayWhy) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::vector<std::uint8_t> frame = EncodeRequest(SelfTestRequest());
  // Both writes happen before anything reads; that works in one thread because such small frames
  // fit in the socket's buffer.
  ASSERT_TRUE(WriteFrame(pair[1], frame));
  ASSERT_TRUE(WriteFrame(pair[1], {frame.begin(), frame.begin() + 20}));  // half the next one
  ::close(pair[1]);

  std::vector<std::uint8_t> body;
  std::string problem;
  EXPECT_EQ(ReadFrame(pair[0], Kind::Request, &body, &problem), ReadStatus::Frame);
  EXPECT_EQ(body.size() + kHeaderSize, frame.size());
  EXPECT_EQ(ReadFrame(pair[0], Kind::Request, &body, &problem), ReadStatus::Truncated);
  // The truncated read used up the 20 bytes of the broken frame, so nothing is left and the stream
  // now ends at a frame boundary.
  EXPECT_EQ(ReadFrame(pair[0], Kind::Request, &body, &problem), ReadStatus::End);
  ::close(pair[0]);

  // Writing to a closed pipe fails instead of raising SIGPIPE.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ::close(pair[0]);
  EXPECT_FALSE(WriteFrame(pair[1], frame));
  ::close(pair[1]);
}

}  // namespace
}  // namespace zelta::linux_os::rawio
