#include "params/param.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <string>

namespace zelvane {
namespace {

ParamRangeInfo oneUnit(const char* suffix, std::int32_t decimals, double min = kLowestFinite,
                       double max = kHighestFinite) {
    ParamRangeInfo info(0.0);
    info.addUnit(suffix, decimals, min, max);
    return info;
}

struct FormatCase {
    const char* suffix;
    std::int32_t decimals;
    double value;
    const char* hostText;
    const char* numberText;
};

TEST(ParamRangeInfo_ValueToText, FormatsWithUnitDecimalsAndSuffix) {
    const FormatCase cases[] = {
        {"ms", 1, 12.5, "12.5ms", "12.5"},
        {" ms", 1, 12.5, "12.5 ms", "12.5"},
        {"%", 0, 50.0, "50%", "50"},
        // 0.45 of a step toward the next step up
        {"", 1, 1.0, "1", "1"},
        {"", 1, 1.004, "1", "1"},
        {"", 1, 1.006, "1.1", "1.1"},
        {"", 1, 1.5, "1.5", "1.5"},
        {"", 1, -0.001, "-0", "-0"},
        {"", 2, 0.5, "0.5", "0.5"},
        {"", 2, 12.345, "12.35", "12.35"},
        {"", 0, 2.5, "2", "2"},
        {"", 0, 2.54, "2", "2"},
        {"", 0, 2.56, "3", "3"},
        {"", 0, -2.56, "-3", "-3"},
        {"", 0, 100.0, "100", "100"},
        {"", 0, -0.3, "0", "0"},
        {"", -1, 123.0, "127", "127"}, // not rounded to tens
    };
    for (const FormatCase& t : cases) {
        SCOPED_TRACE(testing::Message() << '"' << t.suffix << "\" " << t.decimals << " " << t.value);
        const ParamRangeInfo info = oneUnit(t.suffix, t.decimals);
        EXPECT_EQ(info.valueToText(t.value), t.hostText);
        std::string number;
        std::string unit;
        info.valueToTextParts(t.value, number, unit);
        EXPECT_EQ(number, t.numberText);
        EXPECT_EQ(unit, info.units.front().suffix);
    }
}

TEST(ParamRangeInfo_ValueToText, KeepsTrailingZerosForAReversedUnitRange) {
    EXPECT_EQ(oneUnit("", 2, 1.0, 0.0).valueToText(0.5), "0.50");
}

TEST(ParamRangeInfo_ValueToText, ChoosesTheFirstUnitHoldingTheValueElseTheFirst) {
    ParamRangeInfo info(0.0);
    info.addUnit("a", 1, 4.0, 10.0).addUnit("b", 0, 10.0, 1e100);
    EXPECT_EQ(info.valueToText(7.25), "7.3a");
    EXPECT_EQ(info.valueToText(12.3), "12b");
    EXPECT_EQ(info.valueToText(2.0), "2a");
}

TEST(ParamRangeInfo_ValueToText, WithoutUnitsPrintsSixDecimals) {
    const ParamRangeInfo info(0.0);
    EXPECT_EQ(info.valueToText(0.5), "0.500000");
    std::string number = "x";
    std::string unit = "x";
    info.valueToTextParts(0.5, number, unit);
    EXPECT_EQ(number, "0.500000");
    EXPECT_EQ(unit, "");
}

TEST(ParamRangeInfo_ValueToText, NamedValueWinsAndMatchesNaN) {
    ParamRangeInfo info = oneUnit("Hz", 0);
    info.namedValues = {{0.0, "off"}, {1.0, "one"}};
    EXPECT_EQ(info.valueToText(1.0), "one");
    EXPECT_EQ(info.valueToText(std::nan("")), "off");
    std::string number;
    std::string unit = "x";
    info.valueToTextParts(0.0, number, unit);
    EXPECT_EQ(number, "off");
    EXPECT_EQ(unit, "");
}

TEST(ParamRangeInfo_ValueToText, HugeInfiniteAndNaNValuesGiveTextsNotOverflow) {
    const double inf = std::numeric_limits<double>::infinity();
    const ParamRangeInfo integer = oneUnit("", 0);
    EXPECT_EQ(integer.valueToText(2147483648.0), "2147483648");
    EXPECT_EQ(integer.valueToText(-1e20), "-100000000000000000000");
    const std::string largest = integer.valueToText(std::numeric_limits<double>::max());
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.substr(0, 6), "179769");
    EXPECT_EQ(integer.valueToText(inf), "inf");
    EXPECT_EQ(integer.valueToText(-inf), "-inf");
    EXPECT_EQ(integer.valueToText(std::nan("")), "nan");

    const ParamRangeInfo decimals = oneUnit("dB", 2);
    EXPECT_EQ(decimals.valueToText(1e300).size(), 303u);
    EXPECT_EQ(decimals.valueToText(-inf), "-infdB");
    EXPECT_EQ(ParamRangeInfo(0.0).valueToText(inf), "inf");
}

struct TextCase {
    const char* text;
    std::optional<double> value;
};

TEST(ParamRangeInfo_TextToValue, ReadsTheNumberAndMatchesTheUnitSuffix) {
    ParamRangeInfo info = oneUnit("ms", 1);
    info.defaultValue = 7.0;
    const TextCase cases[] = {
        {"12.5 ms", 12.5},
        {"12.5ms", 12.5},
        {"  12.5\tms ", 12.5},
        {"12.5 s", 12.5}, // no unit matches: the number stands
        {"-3", -3.0},
        {".5", 0.5},
        {"1,5", 1.0}, // the ',' ends the number
        {"1e3", 1000.0},
        {"0x10", 16.0},
        {"abc", 7.0},
        {"", 7.0},
        {",5", std::nullopt},
        {"1e999", std::nullopt},
        {"-1e999", std::nullopt},
        {"1e-400", std::nullopt},
    };
    for (const TextCase& t : cases) {
        SCOPED_TRACE(testing::Message() << '"' << t.text << '"');
        EXPECT_EQ(info.textToValue(t.text), t.value);
    }
}

TEST(ParamRangeInfo_TextToValue, ConvertsWithTheMatchingUnitOnly) {
    ParamRangeInfo info(0.0);
    info.addUnit("ms", 1, kLowestFinite, kHighestFinite)
        .addUnit(
            "s", 2, [](double s) { return s * 1000.0; }, [](double ms) { return ms / 1000.0; }, kLowestFinite,
            kHighestFinite);
    EXPECT_EQ(info.textToValue("1.5 s"), 1500.0);
    EXPECT_EQ(info.textToValue("1.5 ms"), 1.5);
    EXPECT_EQ(info.valueToText(1500.0), "1500ms");
}

TEST(ParamRangeInfo_TextToValue, WithoutDigitsTakesTheLongestPrefixNamedValue) {
    ParamRangeInfo info(0.0);
    info.defaultValue = 9.0;
    info.namedValues = {{1.0, "often"}, {2.0, "off"}};
    EXPECT_EQ(info.textToValue("of"), 1.0); // equal length: the earlier entry
    EXPECT_EQ(info.textToValue("offset"), 2.0);
    EXPECT_EQ(info.textToValue("x"), 9.0);
    EXPECT_EQ(info.textToValue(" off"), 9.0); // compared from the first character
}

struct SteppedTextCase {
    const char* text;
    std::optional<std::int32_t> value;
};

TEST(ParamSteppedInfo_TextToValue, OptionTextOrClampedLeadingIntegerElseDefault) {
    ParamSteppedInfo info(0);
    info.addOption("off").addOption("on");
    info.defaultValue = -7; // told apart from every clamped result
    const SteppedTextCase cases[] = {
        {"on", 1},
        {"off", 0},
        {"5", 1},
        {"-5", 0},
        {"3 steps", 1},
        {"x", -7},
        {"", -7},
        {" 1", -7},
        {"-", -7},
        {"-x", -7},
        {"0001", 1},
        {"99999999999", std::nullopt},
        {"-99999999999", std::nullopt},
    };
    for (const SteppedTextCase& t : cases) {
        SCOPED_TRACE(testing::Message() << '"' << t.text << '"');
        EXPECT_EQ(info.textToValue(t.text), t.value);
    }
}

TEST(ParamSteppedInfo_ValueToText, OptionTextElseTheDecimalInteger) {
    ParamSteppedInfo plain(0);
    EXPECT_EQ(plain.valueToText(12), "12");
    EXPECT_EQ(plain.valueToText(-3), "-3");
    EXPECT_EQ(plain.valueToText(std::numeric_limits<std::int32_t>::min()), "-2147483648");

    ParamSteppedInfo named(0);
    named.addOption("none");
    EXPECT_EQ(named.valueToText(0), "none");
    EXPECT_EQ(named.valueToText(5), "5");
}

// A numpunct with a decimal comma, standing in for a host's locale.
struct DecimalComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

class DecimalCommaLocale : public testing::Test {
protected:
    void SetUp() override {
        savedCLocale_ = std::setlocale(LC_ALL, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "German_Germany.1252"}) {
            if (std::setlocale(LC_ALL, name)) break;
        }
        savedCppLocale_ = std::locale::global(std::locale(std::locale::classic(), new DecimalComma));
    }
    void TearDown() override {
        std::locale::global(savedCppLocale_);
        std::setlocale(LC_ALL, savedCLocale_.c_str());
    }

private:
    std::string savedCLocale_;
    std::locale savedCppLocale_;
};

TEST_F(DecimalCommaLocale, TextsStillUseAPoint) {
    const ParamRangeInfo info = oneUnit("ms", 1);
    EXPECT_EQ(info.valueToText(12.5), "12.5ms");
    EXPECT_EQ(ParamRangeInfo(0.0).valueToText(0.5), "0.500000");
    EXPECT_EQ(info.textToValue("12.5 ms"), 12.5);
    EXPECT_EQ(info.textToValue("1,5"), 1.0);
}

} // namespace
} // namespace zelvane
