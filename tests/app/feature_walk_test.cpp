#include "app/feature_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace zelta {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;

// A GET CONFIGURATION answer: the header with its data length, then the descriptors. The data
// length is the one the descriptors add up to, unless one is given.
Bytes Answer(const std::vector<Bytes>& descriptors, std::int64_t dataLength = -1) {
  Bytes answer(8, 0);
  for (const Bytes& d : descriptors) answer.insert(answer.end(), d.begin(), d.end());
  const auto length = static_cast<std::uint32_t>(
      dataLength >= 0 ? dataLength : static_cast<std::int64_t>(answer.size()) - 4);
  answer[0] = static_cast<std::uint8_t>(length >> 24);
  answer[1] = static_cast<std::uint8_t>(length >> 16);
  answer[2] = static_cast<std::uint8_t>(length >> 8);
  answer[3] = static_cast<std::uint8_t>(length);
  return answer;
}

Bytes Descriptor(std::uint16_t code, std::uint8_t additionalLength) {
  Bytes d{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code), 0x03,
          additionalLength};
  d.resize(4u + additionalLength, 0xAA);
  return d;
}

Bytes SelfTest(std::vector<std::uint8_t> flags, std::uint8_t additionalLength = 8) {
  Bytes d{0xFF, 0xDF, 0x00, additionalLength, 0x00};
  d.insert(d.end(), flags.begin(), flags.end());
  d.resize(std::max<std::size_t>(d.size(), 4u + additionalLength), 0);
  return d;
}

SelfTestFeature Walk(const Bytes& answer) {
  // A heap copy of exactly the answer's size, so that a read past it is caught by the sanitizer.
  Bytes exact(answer);
  return FindSelfTestFeature(exact.data(), static_cast<std::uint32_t>(exact.size()));
}

TEST(FeatureWalkTest, FindsTheFeatureAfterOthersByTheirLengths) {
  const Bytes answer = Answer({Descriptor(0x0000, 12), Descriptor(0x0001, 8), Descriptor(0x0107, 0),
                               SelfTest({2, 0, 2, 0, 0, 0, 0})});
  const SelfTestFeature feature = Walk(answer);
  EXPECT_TRUE(feature.found);
  EXPECT_THAT(feature.offered, ElementsAre(true, false, true, false, false, false, false));
}

TEST(FeatureWalkTest, ReadsOnlyBitOneOfEachFlag) {
  const SelfTestFeature feature = Walk(Answer({SelfTest({0xFD, 0x03, 0x02, 0x01, 0xFF, 0, 0x80})}));
  EXPECT_TRUE(feature.found);
  EXPECT_THAT(feature.offered, ElementsAre(false, true, true, false, true, false, false));
}

TEST(FeatureWalkTest, FeatureWithNoItemStillCounts) {
  const SelfTestFeature feature = Walk(Answer({SelfTest({0, 0, 0, 0, 0, 0, 0})}));
  EXPECT_TRUE(feature.found);
  EXPECT_THAT(feature.offered, ElementsAre(false, false, false, false, false, false, false));
}

TEST(FeatureWalkTest, OnlyTheFirstFeatureCounts) {
  const SelfTestFeature feature =
      Walk(Answer({SelfTest({2, 0, 0, 0, 0, 0, 0}), SelfTest({2, 2, 2, 2, 2, 2, 2})}));
  EXPECT_THAT(feature.offered, ElementsAre(true, false, false, false, false, false, false));
}

TEST(FeatureWalkTest, TheFeaturesOwnLengthIsNotExamined) {
  // An additional length of 0 would end the descriptor before its flags; they are read anyway.
  Bytes answer = Answer({SelfTest({2, 2, 0, 0, 0, 0, 0}, 0)});
  answer.resize(8 + 12, 0);
  answer[8 + 5] = 2;
  answer[8 + 6] = 2;
  const SelfTestFeature feature = Walk(answer);
  EXPECT_TRUE(feature.found);
  EXPECT_THAT(feature.offered, ElementsAre(true, true, false, false, false, false, false));
}

struct NotFound {
  const char* name;
  Bytes answer;
  friend void PrintTo(const NotFound& c, std::ostream* os) { *os << c.name; }
};

class FeatureNotFoundTest : public ::testing::TestWithParam<NotFound> {};

TEST_P(FeatureNotFoundTest, EndsTheWalkWithoutReadingPastTheAnswer) {
  const SelfTestFeature feature = Walk(GetParam().answer);
  EXPECT_FALSE(feature.found);
  EXPECT_THAT(feature.offered, ElementsAreArray(std::array<bool, 7>{}));
}

// Drops the last bytes of an answer while its lengths still claim them.
Bytes Cut(Bytes answer, std::size_t bytes) {
  answer.resize(answer.size() - bytes);
  return answer;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FeatureNotFoundTest,
    ::testing::Values(
        NotFound{"Empty", {}}, NotFound{"HeaderOnly", Bytes{0, 0, 0, 4, 0, 0, 0, 8}},
        NotFound{"OtherFeaturesOnly", Answer({Descriptor(0x0000, 4), Descriptor(0x001F, 4)})},
        // A data length of 4 leaves no room for descriptors: the one that follows is not seen.
        NotFound{"DataLengthFour", Answer({SelfTest({2, 2, 2, 2, 2, 2, 2})}, 4)},
        NotFound{"NegativeDataLength", Answer({SelfTest({2, 2, 2, 2, 2, 2, 2})}, 0xFFFFFFF0)},
        // The data length ends before the feature's descriptor starts.
        NotFound{"FeatureBeyondDataLength",
                 Answer({Descriptor(0x0000, 4), SelfTest({2, 2, 2, 2, 2, 2, 2})}, 4 + 8)},
        // Lengths that point past what the drive returned.
        NotFound{"DataLengthPastTheAnswer", Answer({Descriptor(0x0000, 4)}, 4096)},
        NotFound{"AdditionalLengthPastTheAnswer",
                 Cut(Answer({Descriptor(0x0000, 200), SelfTest({2, 2, 2, 2, 2, 2, 2})}), 150)},
        NotFound{"FlagsPastTheAnswer", Cut(Answer({SelfTest({2, 2, 2, 2, 2, 2, 2})}), 1)},
        NotFound{"HalfADescriptorHeader", Cut(Answer({Descriptor(0x0000, 0)}, 20), 2)}),
    [](const ::testing::TestParamInfo<NotFound>& info) { return info.param.name; });

TEST(FeatureWalkTest, DataLengthPastTheAnswerStillFindsWhatWasReturned) {
  Bytes answer = Answer({Descriptor(0x0000, 4), SelfTest({0, 2, 0, 0, 0, 0, 0})}, 4096);
  const SelfTestFeature feature = Walk(answer);
  EXPECT_TRUE(feature.found);
  EXPECT_THAT(feature.offered, ElementsAre(false, true, false, false, false, false, false));
}

}  // namespace
}  // namespace zelta
