#include "params/param.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zelvane {
namespace {

// The curve coefficients come from a handful of operations on the inputs.
constexpr double kCurveTolerance = 1e-12;

struct SetRangeCase {
    double low, mid, high;
    double expectedLow, expectedHigh, curveStart, curveRise, curveBend;
};

TEST(ParamRangeInfo_SetRange, OrdersTheThreeValuesAndDerivesTheCurve) {
    const SetRangeCase cases[] = {
        {2, 8, 15, 2, 15, 2, 10.857142857142856, -0.1428571428571429},
        {0, 0.5, 1, 0, 1, 0, 1, 0},
        {10, 20, 0, 20, 0, 20, -20, 0}, // reordered to a falling line
        {1, 3, 2, 1, 3, 1, 2, 0},       // reordered to 1, 2, 3
    };
    for (const SetRangeCase& t : cases) {
        SCOPED_TRACE(testing::Message() << t.low << " / " << t.mid << " / " << t.high);
        ParamRangeInfo info(5.0);
        info.setRange(t.low, t.mid, t.high);
        EXPECT_EQ(info.low, t.expectedLow);
        EXPECT_EQ(info.high, t.expectedHigh);
        EXPECT_NEAR(info.curveStart, t.curveStart, kCurveTolerance);
        EXPECT_NEAR(info.curveRise, t.curveRise, kCurveTolerance);
        EXPECT_NEAR(info.curveBend, t.curveBend, kCurveTolerance);
        EXPECT_EQ(info.defaultValue, 5.0);
    }
}

TEST(ParamRangeInfo_Curve, PassesThroughLowMidHighAndInvertsWithoutClamping) {
    ParamRangeInfo info(0.0);
    info.setRange(2, 8, 15);
    EXPECT_NEAR(info.fromUnit(0.0), 2.0, kCurveTolerance);
    EXPECT_NEAR(info.fromUnit(0.5), 8.0, kCurveTolerance);
    EXPECT_NEAR(info.fromUnit(1.0), 15.0, kCurveTolerance);
    EXPECT_NEAR(info.fromUnit(0.25), 4.888888888888889, kCurveTolerance);
    EXPECT_NEAR(info.toUnit(8.0), 0.5, kCurveTolerance);

    ParamRangeInfo linear(0.0);
    linear.setRange(0, 50, 100);
    EXPECT_NEAR(linear.toUnit(150.0), 1.5, kCurveTolerance);
    EXPECT_NEAR(linear.fromUnit(-0.5), -50.0, kCurveTolerance);
}

TEST(ParamRangeInfo_Curve, AppliesWarpInBeforeInvertingAndWarpOutAfter) {
    ParamRangeInfo info(0.0);
    info.setRange(0, 0.5, 1);
    info.warpIn = [](double v) { return v / 100.0; };
    info.warpOut = [](double v) { return v * 100.0; };
    EXPECT_DOUBLE_EQ(info.fromUnit(0.25), 25.0);
    EXPECT_DOUBLE_EQ(info.toUnit(25.0), 0.25);
}

TEST(ParamRangeInfo_Fresh, StartsAtTheFieldValueWithIdentityCurve) {
    const ParamRangeInfo info(3.5);
    EXPECT_EQ(info.defaultValue, 3.5);
    EXPECT_EQ(info.low, 3.5);
    EXPECT_EQ(info.high, 3.5);
    EXPECT_EQ(info.curveStart, 0.0);
    EXPECT_EQ(info.curveRise, 1.0);
    EXPECT_EQ(info.curveBend, 0.0);
    EXPECT_TRUE(info.name.empty());
    EXPECT_FALSE(info.warpIn);
    EXPECT_TRUE(info.units.empty());
    EXPECT_TRUE(info.namedValues.empty());

    const ParamSteppedInfo stepped(4);
    EXPECT_EQ(stepped.defaultValue, 4);
    EXPECT_EQ(stepped.low, 4);
    EXPECT_EQ(stepped.high, 4);
    EXPECT_EQ(stepped.nextOptionValue, 4);
    EXPECT_TRUE(stepped.textByValue.empty());
}

TEST(ParamUnit_Construction, MovesOneLeadingBlankIntoSpaceBeforeAndKeepsZerosWhenReversed) {
    const ParamUnit spaced(" ms", ParamUnit::identity, ParamUnit::identity, 0, 1, 1);
    EXPECT_EQ(spaced.suffix, "ms");
    EXPECT_TRUE(spaced.spaceBefore);
    EXPECT_FALSE(spaced.keepZeros);

    const ParamUnit percent("%", ParamUnit::identity, ParamUnit::identity, 0, 1, 1);
    EXPECT_EQ(percent.suffix, "%");
    EXPECT_FALSE(percent.spaceBefore);

    const ParamUnit twoBlanks("  s", ParamUnit::identity, ParamUnit::identity, 0, 1, 1);
    EXPECT_EQ(twoBlanks.suffix, " s");
    EXPECT_TRUE(twoBlanks.spaceBefore);

    const ParamUnit reversed("", ParamUnit::identity, ParamUnit::identity, 1, 0, 2);
    EXPECT_TRUE(reversed.keepZeros);
}

TEST(ParamSteppedInfo_AddOption, LabelsUpwardFromTheFieldValueAndWidensTheRange) {
    ParamSteppedInfo info(0);
    info.addOption("off").addOption("on").addOption("auto");
    EXPECT_EQ(info.low, 0);
    EXPECT_EQ(info.high, 2);
    EXPECT_EQ(info.nextOptionValue, 3);
    EXPECT_EQ(info.textByValue, (std::map<std::int32_t, std::string>{{0, "off"}, {1, "on"}, {2, "auto"}}));
    EXPECT_EQ(info.valueByText.at("auto"), 2);
}

TEST(ParamSteppedInfo_AddOption, KeepsAnExplicitRangeAndItsDirection) {
    ParamSteppedInfo explicitRange(0);
    explicitRange.setLowHigh(-24, 24).setNextOptionValue(0).addOption("none");
    EXPECT_EQ(explicitRange.low, -24);
    EXPECT_EQ(explicitRange.high, 24);
    EXPECT_EQ(explicitRange.textByValue.size(), 1u);

    ParamSteppedInfo falling(0);
    falling.setLowHigh(5, 1).setNextOptionValue(7).addOption("top");
    EXPECT_EQ(falling.low, 7);
    EXPECT_EQ(falling.high, 1);
}

TEST(ParamSteppedInfo_AddOption, LaterTextsReplaceEarlierOnes) {
    ParamSteppedInfo info(0);
    info.addOption("same").addOption("same");
    info.setNextOptionValue(0).addOption("zero");
    EXPECT_EQ(info.valueByText.at("same"), 1);
    EXPECT_EQ(info.textByValue.at(0), "zero");
}

TEST(ParamFields, StartWithTheDefaultInEveryRampFieldAndNoLinks) {
    const ParamRange range(2.5);
    EXPECT_EQ(range.value, 2.5);
    EXPECT_EQ(range.last, 2.5);
    EXPECT_EQ(range.rampStart, 2.5);
    EXPECT_EQ(range.rampEnd, 2.5);
    EXPECT_EQ(range.owner, nullptr);
    EXPECT_EQ(range.info, nullptr);
    EXPECT_FALSE(range.gesture);

    const ParamStepped stepped(-3);
    EXPECT_EQ(stepped.value, -3);
    EXPECT_EQ(stepped.rampEnd, -3);
    EXPECT_EQ(stepped.owner, nullptr);
    EXPECT_TRUE(stepped.keyPath.empty());
}

} // namespace
} // namespace zelvane
