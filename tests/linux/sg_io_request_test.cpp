/*
 * Checks the request object that wraps the kernel's sg_io_hdr_t, and the two helpers that turn
 * time-outs from seconds into milliseconds and back. No device is opened: Build fills the header,
 * and a test plays the kernel by writing result fields through Header() before it asks for the
 * lengths derived from them.
 */
#include "platform/linux/sg_io/sg_io_request.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "support/pass_through_block.h"

namespace zelta::linux_os {
namespace {

TEST(SgIoRequest, SendsExactlyTheCommandBytesTheCallerDescribes) {
  // One byte more than the longest command accepted, so the case of 17 still describes bytes that
  // exist.
  const std::uint8_t cdb[17] = {0x12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const struct {
    std::size_t length;
    bool built;
  } cases[] = {{0, false}, {6, true}, {12, true}, {16, true}, {17, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SgIoRequest request;
    ASSERT_EQ(request.Build(cdb, c.length, SgDirection::None, nullptr, 0, 30), c.built);
    if (!c.built) continue;
    const sg_io_hdr_t& io = request.Io();
    EXPECT_EQ(io.cmd_len, c.length);
    EXPECT_EQ(0, std::memcmp(io.cmdp, cdb, c.length));
    EXPECT_NE(io.cmdp, cdb) << "the request keeps its own copy";
  }
}

TEST(SgIoRequest, ADataPhaseNeedsABufferAndAnEmptyOneMovesNothing) {
  const std::uint8_t cdb[12] = {0x12};
  std::uint8_t data[8] = {};
  SgIoRequest request;
  EXPECT_FALSE(request.Build(cdb, 12, SgDirection::FromDevice, nullptr, 8, 30));
  ASSERT_TRUE(request.Build(cdb, 12, SgDirection::FromDevice, nullptr, 0, 30));
  EXPECT_EQ(request.Io().dxfer_direction, SG_DXFER_NONE);
  ASSERT_TRUE(request.Build(cdb, 12, SgDirection::ToDevice, data, 8, 30));
  EXPECT_EQ(request.Io().dxfer_direction, SG_DXFER_TO_DEV);
  EXPECT_EQ(request.Io().dxferp, data);
  // Of 8 bytes asked for, 3 were left over, so 8 - 3 = 5 were moved.
  request.Header()->resid = 3;
  EXPECT_EQ(request.Transferred(), 5u);
  request.Header()->sb_len_wr = 255;  // more than the area holds
  EXPECT_EQ(request.SenseLength(), SgIoRequest::kSenseCapacity);
}

TEST(SgIoRequest, TimeOutsGoBothWaysWithoutOverflowOrLosingTime) {
  EXPECT_EQ(SgTimeoutMilliseconds(zelta::testing::kSessionTimeoutSeconds),
            zelta::testing::kSessionTimeoutMs);
  // This many seconds times 1000 does not fit 32 bits, so the result stops at the maximum instead
  // of wrapping.
  EXPECT_EQ(SgTimeoutMilliseconds(0xFFFFFFFFu), UINT_MAX);
  // Milliseconds round up to whole seconds: 1001 gives 2, and 4294967295 gives 4294968.
  const std::pair<unsigned, std::uint32_t> back[] = {
      {0, 0},
      {1, 1},
      {1000, 1},
      {1001, 2},
      {zelta::testing::kSessionTimeoutMs, zelta::testing::kSessionTimeoutSeconds},
      {UINT_MAX, 4'294'968u}};
  for (const auto& [ms, seconds] : back) EXPECT_EQ(SgTimeoutSeconds(ms), seconds) << ms << " ms";
}

}  // namespace
}  // namespace zelta::linux_os
